#include <UIKit/UIView+Host.h>

namespace UIKitHost {

UIView* hitTest(UIView* root, CGPoint point) {
    // The last view met in drawing order that takes the point is the frontmost.
    const UIView* found = nullptr;
    walkVisibleViews(root, [&](const UIView* view, CGPoint origin) {
        if (view->takesTouches() && CGRectContainsPoint({origin, view->frame().size}, point))
            found = view;
        return true;
    });
    // The walk hands out the views of the tree it was given, which the caller may change.
    return const_cast<UIView*>(found);
}

CGPoint convertPointFromRoot(const UIView* root, const UIView* view, CGPoint point) {
    for (const UIView* v = view; v && v != root; v = v->superview()) {
        point.x -= v->frame().origin.x;
        point.y -= v->frame().origin.y;
    }
    return point;
}

UIView* deliverTap(UIView* root, CGPoint point) {
    Ref<UIView> target(hitTest(root, point));
    if (!target)
        return nullptr;
    // The touch stays with its view even if an action takes the view out of the tree.
    CGPoint local = convertPointFromRoot(root, target.get(), point);
    target->touchesBegan(local);
    target->touchesEnded(local);
    return target.get();
}

} // namespace UIKitHost
