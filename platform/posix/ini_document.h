// The text of one INI file as a list of lines, so that a change rewrites only the line it
// concerns and every other line keeps its bytes (comments, blank lines, spacing, odd
// encodings). Used by the private-profile functions of ini_file.h.
//
// Sections and keys are matched without regard to case; a section that occurs more than
// once counts as one section made of all its parts, for reading and for writing alike.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class IniDocument {
 public:
  explicit IniDocument(std::string_view text);

  // White space removed from both ends, as names and values are read.
  static std::wstring_view Trim(std::wstring_view text);

  // The value as readers see it: trimmed, one pair of surrounding quotes removed.
  std::optional<std::wstring> Find(std::wstring_view section, std::wstring_view key) const;

  // Each returns whether the text changed.
  bool Set(std::wstring_view section, std::wstring_view key, std::wstring_view value);
  bool DeleteKey(std::wstring_view section, std::wstring_view key);
  bool DeleteSection(std::wstring_view section);

  std::string Text() const;

 private:
  enum class Kind { kOther, kBlank, kComment, kSection, kKey };
  struct Line {
    std::string bytes;  // the line as stored, with its line end
    Kind kind = Kind::kOther;
    std::wstring name;   // section or key name, trimmed
    std::wstring value;  // key value, trimmed
    int section = -1;    // index of the section header above this line, -1 before any
  };

  static Line Parse(std::string_view bytes, bool first);
  bool InSection(const Line& line, std::wstring_view section) const;
  bool IsKey(const Line& line, std::wstring_view section, std::wstring_view key) const;
  void Renumber();
  bool Erase(const std::function<bool(const Line&)>& doomed);
  void EnsureLineEnd(size_t index);
  void Insert(size_t position, const std::string& text);
  std::string MakeLine(const std::string& text) const { return text + newline_; }

  std::vector<Line> lines_;
  std::string newline_ = "\n";
};

}  // namespace platform
