/*
 * Builds a command line that runs a program inside an unprivileged user and mount namespace made
 * by unshare, where chosen shared libraries are covered by bind mounts of /dev/null.
 * WithoutLibraries joins the sonames into the HIDDEN variable that the embedded shell script
 * reads, and the script then execs the original arguments so that the program replaces the shell.
 * CanUnshare probes once whether such a namespace can be made, and an empty result tells the
 * caller to skip.
 */
#include "tests/support/lib/hidden_libraries.h"

#include "tests/test_util.h"

namespace test {
namespace {

// Covers each library's file (wherever the system keeps it) with /dev/null, then runs the
// program; fails before running it when a library cannot be covered.
constexpr char kScript[] = R"sh(
for name in $HIDDEN; do
  covered=
  for dir in /lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu /lib64 /usr/lib64 /lib /usr/lib; do
    if [ -e "$dir/$name" ]; then
      mount --bind /dev/null "$(readlink -f "$dir/$name")" || exit 125
      covered=1
    fi
  done
  [ -n "$covered" ] || { echo "no $name to hide" >&2; exit 125; }
done
exec "$@"
)sh";

bool CanUnshare() {
  // The function-local static makes the probe run once per process, and any nonzero exit makes
  // every later call answer false.
  static const bool can = RunProgram({"/usr/bin/unshare", "-rm", "/bin/true"}).exitCode == 0;
  return can;
}

}  // namespace

const std::vector<std::string>& WindowLibraries() {
  static const std::vector<std::string> libraries = {
      "libX11.so.6",       "libXext.so.6",           "libcairo.so.2",
      "libpango-1.0.so.0", "libpangocairo-1.0.so.0", "libgobject-2.0.so.0",
      "libglib-2.0.so.0",  "libfontconfig.so.1",     "libfreetype.so.6"};
  return libraries;
}

std::vector<std::string> WithoutLibraries(const std::vector<std::string>& sonames,
                                          const std::vector<std::string>& argv) {
  if (!CanUnshare())
    return {};
  std::string hidden;
  for (const std::string& name : sonames)
    hidden += (hidden.empty() ? "" : " ") + name;
  // env sets HIDDEN with no quoting step, and the trailing "sh" becomes $0 of sh -c. That makes
  // argv's first element $1, and "$@" passes every argument through unchanged.
  std::vector<std::string> wrapped = {"/usr/bin/unshare",
                                      "-rm",
                                      "--",
                                      "/usr/bin/env",
                                      "HIDDEN=" + hidden,
                                      "sh",
                                      "-c",
                                      kScript,
                                      "sh"};
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  return wrapped;
}

}  // namespace test
