#include <Drawing/DrawingLoader.h>
#include <Foundation/Internal/PlatformModule.h>

#include <dlfcn.h>

#include <array>

namespace Drawing {

namespace {

void setError(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
}

// The module's entry point of that name, from the module in `folder`, or null with the reason.
void* loadSymbol(const std::string& folder, const char* symbol, std::string* error) {
    std::string reasons;
    void* handle = PlatformModule::open(
        folder, {"libMarrowfinDrawing.so.0", "libMarrowfinDrawing.so"}, &reasons);
    if (!handle) {
        setError(error, "the drawing module is missing: " + reasons);
        return nullptr;
    }
    void* function = dlsym(handle, symbol);
    if (!function)
        setError(error, "the drawing module has no " + std::string(symbol));
    return function;
}

} // namespace

MarrowfinDrawPNGFunction loadModule(const std::string& folder, std::string* error) {
    return reinterpret_cast<MarrowfinDrawPNGFunction>(
        loadSymbol(folder, kMarrowfinDrawPNGSymbol, error));
}

bool paintView(const UIView* container, cairo_t* cr, double scale, std::string* error) {
    // Loaded on the first call; a failure to load is remembered, not retried.
    static std::string loadError;
    static auto function = reinterpret_cast<MarrowfinPaintViewFunction>(
        loadSymbol(PlatformModule::platformFolder(), kMarrowfinPaintViewSymbol, &loadError));
    if (!function) {
        setError(error, loadError);
        return false;
    }
    if (function(container, cr, scale) != 0) {
        setError(error, "the painting failed");
        return false;
    }
    return true;
}

bool drawPNG(const UIView* container, double scale, const std::string& filePath,
             std::string* error) {
    // Loaded on the first call; a failure to load is remembered, not retried.
    static std::string loadError;
    static MarrowfinDrawPNGFunction function =
        loadModule(PlatformModule::platformFolder(), &loadError);
    if (!function) {
        setError(error, loadError);
        return false;
    }
    std::array<char, 512> reason{};
    if (function(container, scale, filePath.c_str(), reason.data(), reason.size()) != 0) {
        setError(error, reason[0] ? reason.data() : "the drawing failed");
        return false;
    }
    return true;
}

} // namespace Drawing
