/*
 * Reads a view tree through UIKitHost::walkVisibleViews, which hands the visitor each visible view
 * with its origin in the root's coordinates; the visitor's answer says whether to keep walking.
 */
#include "ViewTreeText.h"

#include <UIKit/UIButton.h>
#include <UIKit/UILabel.h>
#include <UIKit/UIView+Host.h>

#include <algorithm>

namespace ViewTreeText {

std::vector<std::string> visibleLines(const UIView* root) {
    struct Line {
        float top;
        std::string text;
    };
    std::vector<Line> lines;
    UIKitHost::walkVisibleViews(root, [&](const UIView* view, CGPoint origin) {
        const UILabel* label = NSCast<UILabel>(view);
        if (label && label->text() && !label->text()->UTF8String().empty())
            lines.push_back({origin.y, label->text()->UTF8String()});
        return true;
    });
    // stable_sort keeps the walk's order among labels with equal tops, which is what gives
    // back-to-front order for them.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return a.top < b.top; });
    std::vector<std::string> texts;
    for (Line& line : lines)
        texts.push_back(std::move(line.text));
    return texts;
}

std::optional<CGPoint> centreOfFirstButton(const UIView* root) {
    std::optional<CGPoint> centre;
    UIKitHost::walkVisibleViews(root, [&](const UIView* view, CGPoint origin) {
        if (!centre && NSCast<UIButton>(view)) {
            const CGSize size = view->frame().size;
            // An origin of (10, 20) and a size of 40×30 give the centre (30, 35).
            centre = CGPoint{origin.x + size.width / 2, origin.y + size.height / 2};
        }
        return !centre; // nothing more to look at once it is found
    });
    return centre;
}

} // namespace ViewTreeText
