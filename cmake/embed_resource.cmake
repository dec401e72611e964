# Writes OUTPUT, a C++ source that holds the bytes of INPUT and registers them as the
# embedded resource (TYPE, ID). Run as: cmake -DINPUT=.. -DOUTPUT=.. -DTYPE=.. -DID=.. -P
file(READ "${INPUT}" hex HEX)
# One "\xNN" escape per byte, 32 bytes to a line; each escape is followed by another or
# by a quote, so none can swallow the next character.
string(REGEX REPLACE "(................................................................)"
       "\\1\"\n    \"" lines "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${lines}")
file(SIZE "${INPUT}" size)
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT}; do not edit.
#include \"platform/embedded_resource.h\"

namespace {

// A string literal compiles far faster than a brace list of a million numbers.
const char kBytes[] =
    \"${escaped}\";

const platform::EmbeddedResourceRegistration kRegistration(\"${TYPE}\", ${ID}, kBytes, ${size});

}  // namespace
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
