#include "tobrin/GisPointList.h"

namespace tobrin {

// The walk that defines the result looks at a position p and, while three
// points remain from p on, removes the points at p and p + 1 when the point
// at p + 2 equals the one at p, else moves p on. It never looks back before
// p, so the points before p are final: the list is rewritten in place with a
// write position behind the read position.
void removeSpikes(std::vector<GisPoint>& list) {
    const size_t n = list.size();
    size_t write = 0;
    size_t read = 0;
    while (read + 2 < n) {
        if (list[read + 2] == list[read]) {
            read += 2;
        } else {
            list[write++] = list[read++];
        }
    }
    while (read < n) list[write++] = list[read++];
    list.resize(write);
}

bool makePointList(const std::vector<GisPoint>& part, bool area, std::vector<GisPoint>& list) {
    const size_t minimum = area ? 3 : 2;
    list.clear();
    if (part.size() < minimum) return false;
    list.reserve(part.size() + 1);
    for (const GisPoint& point : part)
        if (list.empty() || !(list.back() == point)) list.push_back(point);
    if (area) {
        if (!(list.back() == list.front())) list.push_back(list.front());
        removeSpikes(list);
    }
    return list.size() >= minimum;
}

}  // namespace tobrin
