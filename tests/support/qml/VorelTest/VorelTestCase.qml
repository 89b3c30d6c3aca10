import QtQuick
import QtTest

// A Qt Quick Test case with the look-ups every component test of the window uses.
TestCase {
    // The first item named `name` at or below `item`, depth first over the visual children.
    function child(item, name) {
        if (item.objectName === name)
            return item
        const kids = item.children
        for (let i = 0; i < kids.length; ++i) {
            const found = child(kids[i], name)
            if (found)
                return found
        }
        return null
    }
}
