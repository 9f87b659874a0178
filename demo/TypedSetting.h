// TypedSetting.h: a HUD setting whose options each carry a display text and
// a value of one type, with a callback that receives the value made active.
#ifndef GV_DEMO_TYPEDSETTING_H
#define GV_DEMO_TYPEDSETTING_H

#include "application/Setting.h"

#include <charconv>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The selected index of CSetting is the pending option, the active index the
// current one. Values compare with ==: floats only match bit for bit (up to
// signed zeros), vectors by length and elements.
template <class T> class CTypedSetting : public CSetting {
public:
  struct SOption {
    std::string Text;
    T Value;
  };
  using Callback = std::function<void(const T &)>;

  CTypedSetting() = default;
  CTypedSetting(const CTypedSetting &) = delete;
  CTypedSetting &operator=(const CTypedSetting &) = delete;
  // The callback goes first, then the options (declaration order).
  ~CTypedSetting() override = default;

  std::uint32_t GetOptionCount() const override {
    return static_cast<std::uint32_t>(m_vOptions.size());
  }
  // Name, " ", label, ": ", then every option (all) or the current one,
  // each as its number counted from 1, its marker and its text; all options
  // are separated by ", ".
  std::string GetText(bool showAllOptions) const override;
  // Calls the callback, if any, with the current option's value.
  void Apply() override;

  // CSetting::Initialize (both indices back to 0), then the callback.
  void InitializeWithCallback(const std::string &name,
                              const CInputBinding &hotkey,
                              const std::string &hotkeyLabel, Callback callback,
                              const std::function<bool()> &visibilityPredicate);
  void AddOption(std::string text, T value);
  // One option with an empty text and the value; the pending index becomes
  // 0 and the current index stays. The callback, if any, gets the value.
  void SetSingleValue(const T &value);
  // Makes the first option with the value current without applying it;
  // false when no option has it.
  bool SelectByValue(const T &value);
  // The first option index with the value, or -1.
  std::int32_t FindOption(const T &value) const;
  // The value of option i, or a default value (an empty vector) when there
  // is no option i.
  const T &GetOptionValue(std::uint32_t index) const;
  // The current option's value; a default value while the current index
  // names no option.
  const T &GetCurrentValue() const {
    return GetOptionValue(static_cast<std::uint32_t>(GetActiveOptionIndex()));
  }
  bool HasCurrentOption() const {
    return static_cast<std::uint32_t>(GetActiveOptionIndex()) <
           m_vOptions.size();
  }
  const std::vector<SOption> &GetOptions() const { return m_vOptions; }

private:
  std::vector<SOption> m_vOptions;
  Callback m_callback;
  // Bytes of the option texts, to size the text in one allocation.
  std::size_t m_nOptionTextBytes = 0;
};

// The text of the setting's first option with the value; "" when no option
// has it.
template <class T>
std::string OptionText(const CTypedSetting<T> &setting, const T &value) {
  const std::int32_t index = setting.FindOption(value);
  return index < 0 ? std::string()
                   : setting.GetOptions()[static_cast<std::size_t>(index)].Text;
}

template <class T>
std::string CTypedSetting<T>::GetText(bool showAllOptions) const {
  static constexpr char kCurrent[] = "\xE2\x97\x89 "; // U+25C9 and a space
  static constexpr char kPending[] = "\xE2\x97\x8D "; // U+25CD and a space
  static constexpr char kOther[] = "\xE2\x97\x8B ";   // U+25CB and a space
  const std::int64_t current = GetActiveOptionIndex();
  const std::int64_t pending = GetSelectedOptionIndex();
  const std::string &name = GetName();
  const std::string &label = GetHotkeyLabel();

  std::string text;
  text.reserve(name.size() + label.size() + 3 + m_nOptionTextBytes +
               m_vOptions.size() * 10);
  text.append(name).append(" ", 1).append(label).append(": ", 2);
  const std::size_t count = m_vOptions.size();
  for (std::size_t i = 0; i != count; ++i) {
    const bool isCurrent = static_cast<std::int64_t>(i) == current;
    if (!showAllOptions && !isCurrent)
      continue;
    char number[12];
    const auto result = std::to_chars(number, number + sizeof(number),
                                      static_cast<std::uint32_t>(i + 1));
    text.append(number, result.ptr);
    if (isCurrent)
      text.append(kCurrent, sizeof(kCurrent) - 1);
    else if (static_cast<std::int64_t>(i) == pending)
      text.append(kPending, sizeof(kPending) - 1);
    else
      text.append(kOther, sizeof(kOther) - 1);
    text.append(m_vOptions[i].Text);
    if (showAllOptions && i + 1 != count)
      text.append(", ", 2);
  }
  return text;
}

template <class T> void CTypedSetting<T>::Apply() {
  if (m_callback && HasCurrentOption())
    m_callback(GetCurrentValue());
}

template <class T>
void CTypedSetting<T>::InitializeWithCallback(
    const std::string &name, const CInputBinding &hotkey,
    const std::string &hotkeyLabel, Callback callback,
    const std::function<bool()> &visibilityPredicate) {
  Initialize(name, hotkey, hotkeyLabel, visibilityPredicate);
  m_callback = std::move(callback);
}

template <class T> void CTypedSetting<T>::AddOption(std::string text, T value) {
  m_nOptionTextBytes += text.size();
  m_vOptions.push_back(SOption{std::move(text), std::move(value)});
}

template <class T> void CTypedSetting<T>::SetSingleValue(const T &value) {
  m_vOptions.clear();
  m_vOptions.push_back(SOption{std::string(), value});
  m_nOptionTextBytes = 0;
  SetSelectedOptionIndex(0);
  if (m_callback)
    m_callback(m_vOptions.front().Value);
}

template <class T> bool CTypedSetting<T>::SelectByValue(const T &value) {
  const std::int32_t index = FindOption(value);
  if (index < 0)
    return false;
  return SelectOption(static_cast<std::uint32_t>(index), false);
}

template <class T>
std::int32_t CTypedSetting<T>::FindOption(const T &value) const {
  for (std::size_t i = 0; i != m_vOptions.size(); ++i)
    if (m_vOptions[i].Value == value)
      return static_cast<std::int32_t>(i);
  return -1;
}

template <class T>
const T &CTypedSetting<T>::GetOptionValue(std::uint32_t index) const {
  static const T kNone{};
  return index < m_vOptions.size() ? m_vOptions[index].Value : kNone;
}

#endif
