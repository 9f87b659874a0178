// GloamviewData.cpp: the demonstration's component tree.
#include "demo/GloamviewData.h"

void CGloamviewData::BuildComponentTree() {
  CApplicationData::BuildComponentTree();
}

void CGloamviewData::BuildLightingDefinitions() {
  CApplicationData::BuildLightingDefinitions();
}

void CGloamviewData::BuildResources() { CApplicationData::BuildResources(); }

void CGloamviewData::BuildOutputFiles() {}

void CGloamviewData::BuildApplication(CParentComponent &) {}

std::string MakeDefaultGlyphCharacters() { return {}; }
