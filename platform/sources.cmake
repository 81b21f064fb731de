# Sources of the platform layer, one list per interface family. Each header is what the
# engine calls; the headless implementation sits beside it.

# Operating-system services, real on POSIX.
set(PLATFORM_OS_SOURCES
  platform/os/charset.cpp
  platform/os/clock.cpp
  platform/os/com.cpp
  platform/os/files.cpp
  platform/os/memory.cpp
  platform/os/random.cpp
  platform/os/resources.cpp
  platform/os/system.cpp
  platform/os/threads.cpp
)

# The result-code table shared by every family, and the trace of failed calls.
set(PLATFORM_COMMON_SOURCES
  platform/results.cpp
  platform/trace.cpp
)

# The headless window and its message queue.
set(PLATFORM_WINDOW_SOURCES
  platform/window/input.cpp
  platform/window/window.cpp
)

# The headless Direct3D 9 object and device.
set(PLATFORM_D3D9_SOURCES
  platform/d3d9/d3d9.cpp
  platform/d3d9/device.cpp
  platform/d3d9/resources.cpp
  platform/d3d9/trace.cpp
)

# D3DX math, effects, shader assembly and texture creation.
set(PLATFORM_D3DX_SOURCES
  platform/d3dx/bmpreader.cpp
  platform/d3dx/d3dx9math.cpp
  platform/d3dx/effect.cpp
  platform/d3dx/effectreader.cpp
  platform/d3dx/script.cpp
  platform/d3dx/shader.cpp
  platform/d3dx/texture.cpp
)

# DirectSound, DirectShow music and RIFF files.
set(PLATFORM_AUDIO_SOURCES
  platform/audio/callscript.cpp
  platform/audio/dshow.cpp
  platform/audio/dsound.cpp
  platform/audio/mmsystem.cpp
)

set(PLATFORM_SOURCES
  ${PLATFORM_COMMON_SOURCES}
  ${PLATFORM_OS_SOURCES}
  ${PLATFORM_WINDOW_SOURCES}
  ${PLATFORM_D3D9_SOURCES}
  ${PLATFORM_D3DX_SOURCES}
  ${PLATFORM_AUDIO_SOURCES}
)
