/*
 * Reads a view tree as text and as a place to tap. visibleViews collects each visible view, back
 * to front, with its origin in the root's coordinates. visibleLines keeps the labels among them as
 * texts ordered from top to bottom, and centreOfFirstButton returns the middle of the first button
 * met.
 */
#include "ViewTreeText.h"

#include <UIKit/UIButton.h>
#include <UIKit/UILabel.h>
#include <UIKit/UIView+Host.h>

#include <algorithm>

namespace ViewTreeText {

namespace {

struct Placed {
    const UIView* view;
    CGPoint origin; // in the root's coordinates
};

// Every visible view of the tree, back to front, with its origin in the root's coordinates.
std::vector<Placed> visibleViews(const UIView* root) {
    std::vector<Placed> result;
    UIKitHost::walkVisibleViews(root, [&](const UIView* view, CGPoint origin) {
        result.push_back({view, origin});
        return true;
    });
    return result;
}

} // namespace

std::vector<std::string> visibleLines(const UIView* root) {
    struct Line {
        float top;
        std::string text;
    };
    std::vector<Line> lines;
    for (const Placed& placed : visibleViews(root)) {
        const UILabel* label = NSCast<UILabel>(placed.view);
        // Labels with null or empty text give no line.
        if (!label || !label->text() || label->text()->UTF8String().empty())
            continue;
        lines.push_back({placed.origin.y, label->text()->UTF8String()});
    }
    // stable_sort keeps labels with the same top in back-to-front order; two labels both at y = 10
    // stay as the walk found them.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return a.top < b.top; });
    std::vector<std::string> texts;
    for (Line& line : lines)
        texts.push_back(std::move(line.text));
    return texts;
}

std::optional<CGPoint> centreOfFirstButton(const UIView* root) {
    for (const Placed& placed : visibleViews(root)) {
        if (NSCast<UIButton>(placed.view)) {
            CGSize size = placed.view->frame().size;
            // Origin (20, 40) and size 100×30 give the centre (70, 55).
            return CGPoint{placed.origin.x + size.width / 2, placed.origin.y + size.height / 2};
        }
    }
    return std::nullopt;
}

} // namespace ViewTreeText
