/*
 * Paints a view tree by letting UIKitHost::walkVisibleViews visit each visible view with the
 * origin it has computed for it. The callback rebuilds the view's rectangle at that origin,
 * rejects non-finite frames, and hands the rest to paintView, which draws the background, then one
 * picture or text.
 */
#include <Drawing/Internal/ViewTreePainter.h>

#include <Drawing/Internal/ImagePainter.h>
#include <Drawing/Internal/LabelPainter.h>

#include <UIKit/UIButton.h>
#include <UIKit/UIImageView.h>
#include <UIKit/UILabel.h>
#include <UIKit/UIView+Host.h>

#include <cmath>

namespace Drawing {

namespace {

bool isFinite(CGRect rect) {
    return std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) &&
           std::isfinite(rect.size.width) && std::isfinite(rect.size.height);
}

// The background is filled first so the picture or text lands on top of it; the casts are tried in
// order, so at most one of image, button image or label text is drawn.
void paintView(cairo_t* cr, const UIView& view, CGRect frame, double scale) {
    if (const UIColor* colour = view.backgroundColor()) {
        cairo_set_source_rgba(cr, colour->red(), colour->green(), colour->blue(), colour->alpha());
        cairo_rectangle(cr, frame.origin.x, frame.origin.y, frame.size.width, frame.size.height);
        cairo_fill(cr);
    }
    if (const auto* imageView = NSCast<UIImageView>(&view))
        paintImage(cr, imageView->image(), frame, scale);
    else if (const auto* button = NSCast<UIButton>(&view))
        paintImage(cr, button->currentImage(), frame, scale);
    else if (const auto* label = NSCast<UILabel>(&view))
        paintLabelText(cr, *label, frame);
}

} // namespace

void paintViewTree(cairo_t* cr, const UIView& container, double scale) {
    UIKitHost::walkVisibleViews(&container, [&](const UIView* view, CGPoint origin) {
        // Only the size comes from the view's own frame; the origin is the one the walker gives,
        // so the view's own origin is checked separately below, since a NaN there would not show
        // in `placed`.
        const CGRect placed{origin, view->frame().size};
        // A frame that is no rectangle paints nothing, nor does anything placed on it.
        if (!isFinite(view->frame()) || !isFinite(placed))
            return false;
        paintView(cr, *view, placed, scale);
        return true;
    });
}

} // namespace Drawing
