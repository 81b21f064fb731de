// The engine's math types: vectors, quaternion, colours, matrices and the scalar helpers.
#pragma once

#include "vorn/types3d/mathconst.h"
#include "vorn/types3d/vector2.h"
#include "vorn/types3d/vector3.h"
#include "vorn/types3d/vector4.h"
#include "vorn/types3d/quaternion.h"
#include "vorn/types3d/color.h"
#include "vorn/types3d/matrix4.h"
#include "vorn/types3d/matrix2.h"
