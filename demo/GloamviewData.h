// GloamviewData.h: the demonstration's data object, which builds its whole
// component tree: camera, scene models, medium, light with shadow map, HUD,
// output files and the application component.
#ifndef GV_DEMO_GLOAMVIEWDATA_H
#define GV_DEMO_GLOAMVIEWDATA_H

#include "library/ApplicationData.h"

#include <string>
#include <vector>

class CMatrix4x4;
class CComponent;
class CParentComponent;
class CRoom;

// Each scene model's sky is the model of the scene's name followed by this
// ("HarbourSky"), loaded from "models/" + that name + ".orv".
inline constexpr const char *kSkySuffix = "Sky";
// Below a sky's model definition: one child named after each scene that
// shows that sky. Scenes whose sky files are alike share one definition.
inline constexpr const char *kSkyScenes = "Scenes";
// The room's model of the sky, which the frame step keeps at the camera.
inline constexpr const char *kSkyModelPath = "/World/DefaultRoom/Sky";
// The HUD's font, in the font directory.
inline constexpr const char *kHudFontFile = "Symbola.ttf";

// The demonstration's data object. It adds no data members to the base;
// its build adds the demonstration's components to the default engine tree.
// Main thread only.
class CGloamviewData : public CApplicationData {
public:
  CGloamviewData() = default;
  ~CGloamviewData() override = default;

  // Reads "ShadowSettings.cfg", builds the default engine tree and adds the
  // scene camera, the scene models and the animated model, the medium with
  // its integrator, the render target manager, the scene renderer's shadow
  // dependency, the output files and "/Engine/Application" with its
  // references, all inside one update scope.
  void BuildComponentTree() override;
  // The base's lighting, then the bias and factor constants in "/Engine",
  // the directional light of the default room with its shadow map, and the
  // shader outputs "DirectionalLightShadowIntensity" and "Black".
  void BuildLightingDefinitions() override;
  // The base's resources, then the HUD under "/View": glyph texture, the
  // frame-rate and settings texts and the shadow-map sprite.
  void BuildResources() override;
  // "/Resource/ScreenImage", "/Resource/ScreenshotFile" and the directional
  // light's shadow-map image and file output.
  virtual void BuildOutputFiles();

  // What the user misses on the screen when the HUD's glyph texture could
  // not be made (its font missing or damaged): "The heads-up display shows
  // no text: its glyphs could not be made from the font
  // "Fonts/Symbola.ttf"." Empty when it was made. Asked once the tree has
  // been compiled.
  std::string DescribeHudTextFailure() const;

private:
  // Adds the batch set "/View/BatchSet/Background", which the scene
  // renderer draws before the scene, without testing or writing depth;
  // loads every scene's sky under "/Definition", drawn through that batch
  // set at the far plane (the transformation library's background
  // position), without a plain batch (no shadow pass draws it), a sky whose
  // files are alike those of one loaded before only listed under that
  // one's "Scenes" (kSkyScenes); and places the Harbour's sky as "Sky" in
  // the room, at the camera's position.
  void BuildSkies(CParentComponent &definition, CRoom &room,
                  const CMatrix4x4 &viewToWorld);
  // Adds "/Engine/Application" to the engine branch with its references to
  // the window, device, camera, lights, HUD, bias constants and output
  // files, and its "Time" constant at 0.
  void BuildApplication(CParentComponent &engine);
};

// The path of the model definition of the scene's sky in the tree that
// holds `component` ("/Definition/StairsSky" for the Pipes, whose sky files
// are the Stairs'); empty when no sky of the scene was loaded.
std::string SkyDefinitionPath(CComponent *component, const std::string &scene);

// Loads "models/<name>.orv" of each name into a new model definition of
// that name below `definitions`, in order; a model that cannot be loaded
// is left out, its warnings logged as notices (CNoticeScope). Returns the
// line that stops the start when the start scene could not be loaded
// ("The start scene <name> could not be loaded from models/<name>.orv: "
// and the innermost cause of the loader's last warning), else empty.
std::string LoadSceneModels(CParentComponent &definitions,
                            const std::vector<std::string> &models,
                            const std::string &startScene);

// The 97 bytes of ASCII characters every HUD glyph texture holds: a to z,
// A to Z, 0 to 9, the punctuation, a blank and a tab (the slash twice).
std::string MakeDefaultGlyphCharacters();

#endif
