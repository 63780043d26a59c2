#pragma once

#include <QString>

namespace qv {

/// What the choice of Qt Quick's renderer rests on, read once at start-up.
struct GraphicsProbe
{
    QString platform; ///< the Qt platform plugin ("xcb", "wayland", "offscreen" ...)
    bool userChoice = false; ///< the user named a renderer (QT_QUICK_BACKEND, QSG_RHI_BACKEND)
    bool softwareGlForced = false; ///< Mesa told to rasterise on the CPU (LIBGL_ALWAYS_SOFTWARE ...)
    bool gpuRenderNode = false; ///< a GPU render node (/dev/dri/renderD*) this process may open
    bool displayHasDri = true; ///< the X server hands out GPU buffers (DRI3 or DRI2)
};

/**
 * @brief Picks Qt Quick's software renderer where OpenGL would be rasterised on the CPU anyway.
 *
 * With no GPU to draw on, Mesa's llvmpipe does the work and its compiler and buffers cost
 * about 85 MB of resident memory, while Qt Quick's own software renderer draws the same
 * pages for a fraction of that and no slower. A renderer the user names always wins.
 */
class SceneGraphBackend
{
public:
    static bool prefersSoftware(const GraphicsProbe &probe);
    /// Reads the environment, /dev/dri and the X server (needs the application object).
    static GraphicsProbe probe();
    /// Applies the choice; call before the first window is made. Says whether software was chosen.
    static bool choose();
};

} // namespace qv
