// CompilerMessages.cpp: glslang's logs turned into Direct3D-style lines.
#include "platform/src/hlsl/CompilerMessages.h"

#include <boost/regex.hpp>
#include <sstream>
#include <utility>

namespace platform::hlsl {

namespace {

// Without surrounding blanks, and runs of blanks made single.
std::string Trim(const std::string &s) {
  // Each blank is dropped when nothing or another blank stands before it, so "\t a \t b " becomes
  // "a b ", and the blank left at the end goes last.
  std::string out;
  for (char c : s) {
    if (c == '\t' || c == '\r')
      c = ' ';
    if (c == ' ' && (out.empty() || out.back() == ' '))
      continue;
    out += c;
  }
  // The loop never keeps two blanks in a row, so removing one is enough.
  if (!out.empty() && out.back() == ' ')
    out.pop_back();
  return out;
}

// ERROR, INTERNAL ERROR and UNIMPLEMENTED all end as "error". The results are string literals,
// which is why an Entry can hold the bare pointer.
const char *SeverityOf(const std::string &prefix) {
  if (prefix == "WARNING")
    return "warning";
  if (prefix == "NOTE")
    return "note";
  return "error";
}

} // namespace

CompilerMessages::CompilerMessages(std::string mainName)
    : m_mainName(std::move(mainName)) {}

void CompilerMessages::Add(Entry entry) {
  // Compared as strings, since equal literals need not share an address.
  if (std::string(entry.severity) == "error")
    m_errors = true;
  // A message repeated on the same line says nothing new.
  for (const Entry &e : m_entries)
    if (e.line == entry.line && e.file == entry.file && e.text == entry.text &&
        std::string(e.severity) == entry.severity)
      return;
  m_entries.push_back(std::move(entry));
}

void CompilerMessages::AddError(const std::string &text) {
  Add({"", 0, "error", text});
}

void CompilerMessages::AddError(const std::string &file, int line,
                                const std::string &text) {
  Add({file, line, "error", text});
}

void CompilerMessages::AddGlslangLog(const std::string &log) {
  // The file name is matched lazily up to the first ":digits: ", so a name with a colon still
  // works: "ERROR: C:/a.hlsl:3: 'x' : text" gives "C:/a.hlsl", 3 and "'x' : text".
  static const boost::regex located(
      R"(^(ERROR|WARNING|INTERNAL ERROR|UNIMPLEMENTED|NOTE): (.*?):(\d+): (.*)$)");
  static const boost::regex column(
      R"(^(.*)\((\d+)\): error at column (\d+), HLSL parsing failed\.$)");
  static const boost::regex summary(
      R"(^(ERROR|WARNING): \d+ compilation (errors|warnings)\..*$)");
  static const boost::regex unlocated(
      R"(^(ERROR|WARNING|INTERNAL ERROR|UNIMPLEMENTED|NOTE): (.*)$)");
  std::istringstream in(log);
  std::string line;
  boost::smatch m;
  while (std::getline(in, line)) {
    // glslang continues a message on indented lines ("No function
    // definition (body) found:" and the function's name).
    const bool continued = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    // Trim removes the indentation, so the test for a continued line has to come before it.
    line = Trim(line);
    if (line.empty() || boost::regex_match(line, summary))
      continue;
    // An indented line with a severity prefix of its own is a new message, not a continuation.
    if (continued && !m_entries.empty() &&
        !boost::regex_match(line, unlocated)) {
      m_entries.back().text += " " + line;
      continue;
    }
    // "a.hlsl(3): error at column 7, HLSL parsing failed." becomes no entry, only a column for
    // Text() to look up, so the error flag is set here by hand.
    if (boost::regex_match(line, m, column)) {
      m_columns.push_back({m[1], std::stoi(m[2]), std::stoi(m[3])});
      m_errors = true;
      continue;
    }
    // Has to be tried before the unlocated pattern, which matches these lines too and would leave
    // the file and line inside the text.
    if (boost::regex_match(line, m, located)) {
      Add({m[2], std::stoi(m[3]), SeverityOf(m[1]), Trim(m[4])});
      continue;
    }
    if (boost::regex_match(line, m, unlocated)) {
      Add({"", 0, SeverityOf(m[1]), Trim(m[2])});
      continue;
    }
    // A line of no known form is kept as an error rather than lost.
    Add({"", 0, "error", line});
  }
}

void CompilerMessages::AddSpirvLog(const std::string &log) {
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty())
      continue;
    if (line.rfind("warning: ", 0) == 0 ||
        line.rfind("TBD functionality: ", 0) == 0) {
      // Cuts after the first ": ", so both prefixes go: "TBD functionality: x" reads "warning: x".
      Add({"", 0, "warning", line.substr(line.find(": ") + 2)});
      continue;
    }
    if (line.rfind("error: ", 0) == 0) {
      Add({"", 0, "error", line.substr(7)});
      continue;
    }
    // "Missing functionality: ..." arrives here and keeps its prefix in the text.
    Add({"", 0, "error", line});
  }
}

std::string CompilerMessages::Text() const {
  std::string out;
  for (const Entry &e : m_entries) {
    if (e.file.empty()) {
      out += m_mainName + ": " + e.severity + ": " + e.text + "\n";
      continue;
    }
    int col = 1;
    // File and line must both match; when several columns were noted for one line, the last one
    // wins.
    for (const Column &c : m_columns)
      if (c.file == e.file && c.line == e.line)
        col = c.column;
    out += e.file + "(" + std::to_string(e.line) + "," + std::to_string(col) +
           "): " + e.severity + ": " + e.text + "\n";
  }
  // A parse failure that no message of its own describes.
  for (const Column &c : m_columns) {
    // Without this pass a parse failure would set HasErrors() and yet leave no line in the text.
    bool described = false;
    for (const Entry &e : m_entries)
      described = described || (e.file == c.file && e.line == c.line);
    if (!described)
      out += c.file + "(" + std::to_string(c.line) + "," +
             std::to_string(c.column) + "): error: HLSL parsing failed\n";
  }
  return out;
}

} // namespace platform::hlsl
