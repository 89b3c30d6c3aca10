#pragma once

#include <QQuickItem>
#include <QString>

namespace vorel::test {

// The first item called `name` at or below `item`. Walks the visual tree: a Loader's page is its
// child item, not its QObject child.
inline QQuickItem* find_in(QQuickItem* item, const QString& name) {
    if (item->objectName() == name)
        return item;
    for (auto* child : item->childItems()) {
        if (auto* found = find_in(child, name))
            return found;
    }
    return nullptr;
}

}  // namespace vorel::test
