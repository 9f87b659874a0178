// Setting.h: a user-selectable option list of the heads-up display, and the
// setting manager that selects options by hotkey and digit.
#ifndef GV_APPLICATION_SETTING_H
#define GV_APPLICATION_SETTING_H

#include "application/InputBinding.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The selected option is the one the user chose; the active option the one
// last made active, on which Apply acts. Both are 0 after construction.
class CSetting {
public:
  CSetting();
  virtual ~CSetting();

  virtual std::uint32_t GetOptionCount() const = 0;
  // The setting's line of the settings text.
  virtual std::string GetText(bool showAllOptions) const = 0;
  // Carries out the active option; nothing here.
  virtual void Apply();

  // Sets name, hotkey, label and predicate (empty: always visible), and
  // both indices to 0.
  void Initialize(const std::string &name, const CInputBinding &hotkey,
                  const std::string &hotkeyLabel,
                  const std::function<bool()> &visibilityPredicate);
  // False when the index is not below the option count. Otherwise a
  // different index becomes active (and is applied when asked); true.
  bool SelectOption(std::uint32_t index, bool apply);

  std::int32_t GetSelectedOptionIndex() const { return m_nSelectedOptionIndex; }
  void SetSelectedOptionIndex(std::int32_t index) {
    m_nSelectedOptionIndex = index;
  }
  std::int32_t GetActiveOptionIndex() const { return m_nActiveOptionIndex; }
  void SetActiveOptionIndex(std::int32_t index) {
    m_nActiveOptionIndex = index;
  }
  const std::string &GetName() const { return m_name; }
  const CInputBinding &GetHotkey() const { return m_hotkey; }
  const std::string &GetHotkeyLabel() const { return m_hotkeyLabel; }
  const std::function<bool()> &GetVisibilityPredicate() const {
    return m_visibilityPredicate;
  }

private:
  std::int32_t m_nSelectedOptionIndex = 0;
  std::int32_t m_nActiveOptionIndex = 0;
  std::string m_name;
  CInputBinding m_hotkey;
  std::string m_hotkeyLabel;
  std::function<bool()> m_visibilityPredicate;
};

// Holds the application's settings (not owned, in display order), turns
// "hotkey held + digit newly pressed" into selections (left Shift adds 10)
// and stores and restores the whole selection.
class CSettingManager {
public:
  // No digit bindings and an unbound modifier: never selects from the
  // keyboard.
  CSettingManager();
  // Digits 1 to 9 and 0 (key codes 2 to 11) select options 0 to 9; left
  // Shift (42) is the modifier.
  explicit CSettingManager(CInputManager *inputManager);
  virtual ~CSettingManager();

  // False when the index is not below the setting's option count;
  // otherwise the setting's selected index becomes the index and the
  // setting's own SelectOption decides.
  virtual bool SelectOption(CSetting &setting, std::uint32_t index, bool apply);
  // Makes the selected option active wherever it is valid and differs.
  virtual void ApplyPendingOptions(bool apply);

  // The per-frame keyboard selection; call after CInputManager::Update.
  void Update();
  // The lines of the visible settings, each followed by "\n".
  std::string GetSettingsText(bool showAllOptions) const;
  // The selected index of every setting, in list order.
  std::vector<std::int32_t> GetCurrentOptionIndices() const;
  // False, changing nothing, unless there is one index per setting and
  // each is below its setting's option count (negative ones pass); then
  // every index that is not negative is selected.
  bool SetCurrentOptionIndices(const std::vector<std::int32_t> &indices,
                               bool apply);
  // Appends a setting; null is not appended.
  void AddSetting(CSetting *setting);
  // Empties the list without deleting the settings.
  void ClearSettingList();

  const std::vector<CSetting *> &GetSettings() const { return m_vSettings; }
  const std::vector<CInputBinding> &GetDigitBindings() const {
    return m_vDigitBindings;
  }
  const CInputBinding &GetModifierBinding() const { return m_modifier; }

private:
  std::vector<CInputBinding> m_vDigitBindings;
  CInputBinding m_modifier;
  std::vector<CSetting *> m_vSettings;
};

#endif
