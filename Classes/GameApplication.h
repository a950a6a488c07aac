#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/scene/Geometry.h"

/// Bits of the drawing surface the game asks for.
struct SurfaceAttributes {
    int red;
    int green;
    int blue;
    int alpha;
    int depth;
    int stencil;
};

/// One texture set: its size in pixels and its folder.
struct ResourceBucket {
    engine::Size size;
    char directory[100];
};

inline constexpr SurfaceAttributes kSurfaceAttributes = {8, 8, 8, 8, 24, 8};
inline constexpr ResourceBucket smallResource = {engine::Size(240, 427), "Graphics/data/textures/sd"};
inline constexpr ResourceBucket mediumResource = {engine::Size(480, 854), "Graphics/data/textures/hd"};
inline constexpr ResourceBucket largeResource = {engine::Size(960, 1708), "Graphics/data/textures/hdr"};
/// Every screen is laid out in these points, stretched over the whole frame.
inline constexpr engine::Size kDesignResolution = engine::Size(480, 854);
inline constexpr double kFrameInterval = 1.0 / 60.0;
/// Title of the view the application makes when the platform has not attached one.
inline constexpr const char* kWindowTitle = "My Game";

/// The object through which the platform starts the game: surface, display configuration,
/// search paths, ad services and the first scene. Holds no game state.
class GameApplication {
public:
    /// The platform's entry into the library: logs one line and makes the process's application
    /// object (the same one on later calls); it lives until the process ends.
    static GameApplication& initialise();
    /// The application object, or null before initialise().
    static GameApplication* getInstance();

    /// Before the surface is made: asks for the surface attributes.
    void initGLContextAttrs();
    /// The attributes asked for (all zero before initGLContextAttrs).
    const SurfaceAttributes& getSurfaceAttributes() const { return surface_; }
    /// Launching has finished: display, buckets, search paths, ads, then the splash as first scene.
    bool applicationDidFinishLaunching();
    /// The app went to the background: the frame loop stops.
    void applicationDidEnterBackground();
    /// The app came back: the frame loop starts again.
    void applicationWillEnterForeground();

    /// The bucket for a frame height in pixels and the window height read before the design resolution.
    static const ResourceBucket& chooseResourceBucket(float frameHeight, float windowHeight);
    /// The search paths for a bucket, in lookup order.
    static std::vector<std::string> searchPathsFor(const ResourceBucket& bucket);

    /// Ends the process with a status: std::exit unless a handler is installed (the desktop runner
    /// returns from its loop instead; tests record the call).
    static void exitProcess(int status);
    /// Installs the exit handler (empty restores std::exit); returns the previous one.
    static std::function<void(int)> setExitHandler(std::function<void(int)> handler);

    GameApplication() = default;
    GameApplication(const GameApplication&) = delete;
    GameApplication& operator=(const GameApplication&) = delete;

private:
    SurfaceAttributes surface_{};
};
