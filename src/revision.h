// TROVANE_REVISION selects the path code's revision: 1 for trovane, 2 for the later one of
// trovane-release (the build switches are described in CMakeLists.txt). Every source that
// tests it includes this header, so one built without it stops here.
#pragma once

#if !defined(TROVANE_REVISION)
#error "TROVANE_REVISION is not set: path code is built through the trovane_path or trovane_path_release library"
#elif TROVANE_REVISION != 1 && TROVANE_REVISION != 2
#error "TROVANE_REVISION must be 1 or 2"
#endif
