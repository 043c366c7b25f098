/*
 * Visits the visible views in drawing order: a parent before its children, and the children in
 * array order. Each view is given its origin in root coordinates, summed from frame origins. A
 * hidden view is skipped along with its subtree, and visit answering false skips the subtree below
 * that view.
 */
#include <UIKit/UIView+Host.h>

#include <vector>

namespace UIKitHost {

void walkVisibleViews(const UIView* root,
                      const std::function<bool(const UIView* view, CGPoint origin)>& visit) {
    if (!root || root->isHidden())
        return;
    struct Placed {
        const UIView* view;
        CGPoint origin;
    };
    // Depth first with an explicit stack, children pushed last first so they come out in order.
    std::vector<Placed> pending{{root, {0, 0}}};
    while (!pending.empty()) {
        const Placed placed = pending.back();
        pending.pop_back();
        if (!visit(placed.view, placed.origin))
            continue;
        const auto& children = placed.view->subviews();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            const UIView* child = it->get();
            if (child->isHidden())
                continue;
            const CGPoint offset = child->frame().origin;
            // A parent at (10,20) with a child at (5,5) gives the child (15,25); the root counts
            // as (0,0) whatever its frame.
            pending.push_back({child, {placed.origin.x + offset.x, placed.origin.y + offset.y}});
        }
    }
}

} // namespace UIKitHost
