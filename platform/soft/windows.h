// A hook of the software window service, for tests and the replay tool.
#pragma once

namespace plat {

// Forgets every class, window and waiting message.
void resetWindows();

}  // namespace plat
