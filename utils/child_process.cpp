#include "utils/child_process.h"

namespace Utils {

ChildProcess::ChildProcess() {
  // A failure leaves the pipes already made to their destructors.
  if (!input_.Open() || !output_.Open())
    throw Exception();
}

void ChildProcess::Start(const std::wstring& commandLine) {
  platform::StandardHandles handles;
  handles.input = input_.ReadEnd().Get();
  handles.output = output_.WriteEnd().Get();
  if (process_.Start(commandLine, handles) != 0)
    throw Exception();
  // Only the child writes the output now, so the read sees the end once it has ended.
  output_.WriteEnd().Reset();
  input_.ReadEnd().Reset();
}

}  // namespace Utils
