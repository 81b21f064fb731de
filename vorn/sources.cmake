# Sources of the engine, grouped by subsystem as vorn/README.md groups them. The container
# templates are headers only.

# Foundation: failure report and console, strings, clock and timers, threads, the manager
# base, the text parser, the word dictionary and the memory-block guard.
set(VORN_FOUNDATION_SOURCES
  vorn/failreport.cpp
  vorn/cconsole.cpp
  vorn/utils.cpp
  vorn/timer.cpp
  vorn/cframetimer.cpp
  vorn/cthread.cpp
  vorn/cmanager.cpp
  vorn/cparser.cpp
  vorn/cdictionary.cpp
  vorn/cmemprotect.cpp
)

# Foundation, continued: the math types and constants of types3d/.
set(VORN_MATH_SOURCES
  vorn/types3d/mathconst.cpp
  vorn/types3d/matrix2.cpp
  vorn/types3d/matrix4.cpp
)

# Containers: templates in headers (extarray.h, fixedarray_dh.h, linkedlistptr.h,
# hashptr.h), no sources.

# Files: the virtual file system and the fast-load cache.
set(VORN_FILES_SOURCES
  vorn/cvfs.cpp
  vorn/cfastloadcache.cpp
)

# Graphics: DirectX state, window and device, graphics state, resources, effects,
# textures, shaders and materials, fonts, sprites, debug drawing and cameras.
set(VORN_GRAPHICS_SOURCES
  vorn/directx/vorndx.cpp
  vorn/directx/vorndxdevice.cpp
  vorn/directx/vorndxframe.cpp
  vorn/directx/cd3ddeviceresources.cpp
  vorn/directx/cfxmanager.cpp
  vorn/ctexture.cpp
  vorn/ctexturemanager.cpp
  vorn/cfont.cpp
  vorn/cslowsprite2d.cpp
  vorn/cinput.cpp
  vorn/graphics.cpp
  vorn/cviewcamera.cpp
  vorn/cmaincamera.cpp
  vorn/cloadscreen.cpp
  common/render/primitives/cprimitive.cpp
  common/render/primitives/cline.cpp
  vorn/cshader.cpp
  vorn/cshaderskin.cpp
  vorn/directx/effectshader.cpp
  vorn/directx/cshader_texture1dx.cpp
  vorn/directx/cshader_texture1skindx.cpp
  vorn/directx/cshader_envmapskindx.cpp
  vorn/cshadermanager.cpp
)

# Content: models, animation, render objects, scenes, collision and save games.
set(VORN_CONTENT_SOURCES
  vorn/objectnode.cpp
  vorn/cmodel.cpp
  vorn/cmodelmanager.cpp
  vorn/cscene.cpp
  vorn/canimatorevents.cpp
  vorn/canimator.cpp
  vorn/canimator_keyframed.cpp
  vorn/canimator_keyframedskeleton.cpp
  vorn/canimplay.cpp
  vorn/ccollisionmanager.cpp
  vorn/ccoltree.cpp
  vorn/cgamesave.cpp
  vorn/directx/cmemcarddx.cpp
)

# Sound: the sound manager, the DirectSound layer and background music.
set(VORN_SOUND_SOURCES
  vorn/csoundmanager.cpp
  vorn/directx/cbgsounddx.cpp
  vorn/directx/dsutil.cpp
)

# Game: engine start and shutdown, which a game's code calls around its loop.
set(VORN_GAME_SOURCES
  vorn/engine.cpp
)

set(VORN_SOURCES
  ${VORN_FOUNDATION_SOURCES}
  ${VORN_MATH_SOURCES}
  ${VORN_FILES_SOURCES}
  ${VORN_GRAPHICS_SOURCES}
  ${VORN_CONTENT_SOURCES}
  ${VORN_SOUND_SOURCES}
  ${VORN_GAME_SOURCES}
)
