// Runs one Utils::Thread whose function writes "THREAD BODY" to standard error, so a test
// can see the diagnostic lines of the thread around it.
#include <unistd.h>

#include "utils/thread.h"

int main() {
  Utils::Thread thread(
      [](void*) {
        static const char kLine[] = "THREAD BODY\n";
        return write(2, kLine, sizeof(kLine) - 1) < 0 ? 1 : 0;
      },
      nullptr, L"probe");
  thread.Resume();
  thread.Join();
  return 0;
}
