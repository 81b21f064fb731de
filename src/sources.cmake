# The path code that tools and games link: path data and its build (with the threads
# it runs on), the grid, the path file, the movement queries and the debug drawing of
# the grid edges, with the path creator that reads a model.
set(PATH_SOURCES
  src/cpath.cpp
  src/cpathgrid.cpp
  src/cpathfile.cpp
  src/cpathmove.cpp
  src/cpathdraw.cpp
  src/cpathcreator.cpp
  src/cpathworkers.cpp
)
