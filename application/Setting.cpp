// Setting.cpp: settings and the setting manager.
#include "application/Setting.h"

// Keeps option lists whose choice has two stages, a selected index and an active one, and lets a
// manager change them from the keyboard, from a stored list of indices or in a batch.
// CSettingManager::SelectOption records the selected index and passes it to the setting, which
// makes it active and may call Apply. ApplyPendingOptions catches up where the two indices differ,
// as after a direct SetSelectedOptionIndex. The manager keeps plain pointers, so each setting must
// outlive its place in the list.
CSetting::CSetting() = default;

CSetting::~CSetting() = default;

void CSetting::Apply() {}

void CSetting::Initialize(const std::string &name, const CInputBinding &hotkey,
                          const std::string &hotkeyLabel,
                          const std::function<bool()> &visibilityPredicate) {
  m_name = name;
  m_hotkey = hotkey;
  m_hotkeyLabel = hotkeyLabel;
  m_visibilityPredicate = visibilityPredicate;
  m_nSelectedOptionIndex = 0;
  m_nActiveOptionIndex = 0;
}

bool CSetting::SelectOption(std::uint32_t index, bool apply) {
  if (index >= GetOptionCount())
    return false;
  // The 64-bit comparison keeps a negative active index from matching a large unsigned one.
  // Choosing the active option again does not call Apply.
  if (static_cast<std::int64_t>(index) != m_nActiveOptionIndex) {
    m_nActiveOptionIndex = static_cast<std::int32_t>(index);
    if (apply)
      Apply();
  }
  return true;
}

CSettingManager::CSettingManager() = default;

CSettingManager::CSettingManager(CInputManager *inputManager) {
  // The position in the list is the option index: key code 2 lands at 0 and key code 11 at 9.
  for (std::uint32_t key = 2; key <= 11; ++key) {
    CInputBinding digit;
    digit.SetSingleSource(inputManager, MakeKeyboardSource(key));
    m_vDigitBindings.push_back(digit);
  }
  m_modifier.SetSingleSource(inputManager, MakeKeyboardSource(42));
}

CSettingManager::~CSettingManager() = default;

bool CSettingManager::SelectOption(CSetting &setting, std::uint32_t index,
                                   bool apply) {
  if (index >= setting.GetOptionCount())
    return false;
  setting.SetSelectedOptionIndex(static_cast<std::int32_t>(index));
  return setting.SelectOption(index, apply);
}

// Sets the active index directly, without going through either SelectOption.
void CSettingManager::ApplyPendingOptions(bool apply) {
  for (CSetting *setting : m_vSettings) {
    const std::int32_t selected = setting->GetSelectedOptionIndex();
    if (selected < 0 ||
        static_cast<std::uint32_t>(selected) >= setting->GetOptionCount() ||
        selected == setting->GetActiveOptionIndex())
      continue;
    setting->SetActiveOptionIndex(selected);
    if (apply)
      setting->Apply();
  }
}

void CSettingManager::Update() {
  std::uint32_t index = 0;
  bool pressed = false;
  for (std::size_t i = 0; i != m_vDigitBindings.size(); ++i) {
    // The first newly pressed digit in list order wins; others pressed in the same frame are
    // ignored.
    if (m_vDigitBindings[i].Test(CInputBinding::ORVIT_PRESSED)) {
      index = static_cast<std::uint32_t>(i);
      pressed = true;
      break;
    }
  }
  if (!pressed)
    return;
  // Key code 4 is at position 2, so it selects option 2, or option 12 with the modifier held.
  if (m_modifier.Test(CInputBinding::ORVIT_HELD))
    index += 10;
  for (std::size_t i = 0; i < m_vSettings.size(); ++i) {
    CSetting *setting = m_vSettings[i];
    // Every setting whose hotkey is held takes the index; SelectOption refuses it where there are
    // too few options.
    if (setting->GetHotkey().Test(CInputBinding::ORVIT_HELD))
      SelectOption(*setting, index, true);
  }
}

std::string CSettingManager::GetSettingsText(bool showAllOptions) const {
  std::string text;
  for (const CSetting *setting : m_vSettings) {
    // An empty std::function throws when called, so it is tested first.
    const std::function<bool()> &visible = setting->GetVisibilityPredicate();
    if (visible && !visible())
      continue;
    text += setting->GetText(showAllOptions);
    text += "\n";
  }
  return text;
}

std::vector<std::int32_t> CSettingManager::GetCurrentOptionIndices() const {
  std::vector<std::int32_t> indices;
  indices.reserve(m_vSettings.size());
  for (const CSetting *setting : m_vSettings)
    indices.push_back(setting->GetSelectedOptionIndex());
  return indices;
}

bool CSettingManager::SetCurrentOptionIndices(
    const std::vector<std::int32_t> &indices, bool apply) {
  if (indices.size() != m_vSettings.size())
    return false;
  // All indices are checked before the first is selected, so a refused list changes nothing. The
  // signed 64-bit comparison lets -1 pass, and the loop below then leaves that setting as it is.
  for (std::size_t i = 0; i != indices.size(); ++i)
    if (static_cast<std::int64_t>(indices[i]) >=
        static_cast<std::int64_t>(m_vSettings[i]->GetOptionCount()))
      return false;
  for (std::size_t i = 0; i != indices.size(); ++i)
    if (indices[i] >= 0)
      SelectOption(*m_vSettings[i], static_cast<std::uint32_t>(indices[i]),
                   apply);
  return true;
}

void CSettingManager::AddSetting(CSetting *setting) {
  if (setting)
    m_vSettings.push_back(setting);
}

void CSettingManager::ClearSettingList() { m_vSettings.clear(); }
