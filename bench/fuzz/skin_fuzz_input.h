// The whole-skin fuzz target's input: the skin's files in one stream of bytes, framed so that
// a mutation of one file leaves the others readable.
//
//   <skin.xml>\n@file res/a.png\n<bytes of res/a.png>\n@file inc.xml\n<bytes of inc.xml>
//
// The bytes up to the first "\n@file " are the main skin file, skin.xml; each "\n@file "
// starts another file, named up to the end of its line. An input that is a 7z archive itself
// (starts with its signature) is taken whole as the skin archive instead.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace SkinFuzz {

inline constexpr std::string_view kFileMark = "\n@file ";
inline constexpr std::string_view kMainFile = "skin.xml";

struct InputFile {
  std::string_view name;
  std::string_view bytes;
};

// The files of a framed input, the main file first; a file without a name is dropped.
std::vector<InputFile> SplitInput(std::string_view input);

bool IsSevenZip(std::string_view input);

// The files as a 7z archive, stored uncompressed (so that the archive's cost stays the
// skin's); empty when libarchive refuses to write it. A name libarchive refuses is left out.
std::string PackSevenZip(const std::vector<InputFile>& files);

}  // namespace SkinFuzz
