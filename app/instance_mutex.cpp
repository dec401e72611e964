/*
 * Takes the named lock once; later calls while holding it do nothing.
 */
#include "app/instance_mutex.h"

void InstanceMutex::Create() {
  if (!handle_)
    handle_ = platform::NamedMutex::Create(kPrefix + name_);
}
