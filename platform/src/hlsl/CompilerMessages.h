// CompilerMessages.h: compiler messages in Direct3D's form.
//
// glslang reports "ERROR: name:3: 'x' : text" followed by summary lines;
// Direct3D programs expect one "name(3,col): error: text" line per message.
// The column comes from glslang's "name(3): error at column N" line when
// there is one for that line, else it is 1. Messages without a location read
// "name: error: text" with the main text's name.
#ifndef GV_PLATFORM_SRC_HLSL_COMPILERMESSAGES_H
#define GV_PLATFORM_SRC_HLSL_COMPILERMESSAGES_H

#include <string>
#include <vector>

namespace platform::hlsl {

class CompilerMessages {
public:
  // `mainName` names the main text in messages without a location.
  explicit CompilerMessages(std::string mainName);

  // Adds the messages of a glslang info log.
  void AddGlslangLog(const std::string &log);
  // Adds the messages of glslang's SPIR-V builder log ("error: ...",
  // "Missing functionality: ...", "warning: ...").
  void AddSpirvLog(const std::string &log);
  void AddError(const std::string &text);
  // An error at a line of the text named `file` ("name(line,1): error: ").
  void AddError(const std::string &file, int line, const std::string &text);

  bool HasErrors() const { return m_errors; }
  // All messages, one line each, each ending in a line break.
  std::string Text() const;

private:
  struct Entry {
    std::string file; // empty: no location
    int line = 0;
    const char *severity = "error";
    std::string text;
  };
  struct Column {
    std::string file;
    int line;
    int column;
  };

  void Add(Entry entry);

  std::string m_mainName;
  std::vector<Entry> m_entries;
  std::vector<Column> m_columns;
  bool m_errors = false;
};

} // namespace platform::hlsl

#endif
