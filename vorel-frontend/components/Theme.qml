pragma Singleton
import QtQuick

// Colours and colour rules shared by every component, in the toolkit's #AARRGGBB form (alpha
// first).
QtObject {
    id: theme

    // The style palette, read live so that the window follows light and dark styles.
    readonly property SystemPalette palette: SystemPalette {
        colorGroup: SystemPalette.Active
    }
    readonly property SystemPalette disabledPalette: SystemPalette {
        colorGroup: SystemPalette.Disabled
    }
    readonly property color foreground: palette.windowText
    readonly property color background: palette.window

    // The boxed layouts' default padding and spacing of the native (Fusion) style.
    readonly property real layoutPadding: 9
    readonly property real layoutSpacing: 6

    readonly property color line: "#25808080"          // #80808025: bars' dividing lines
    readonly property color separator: "#35808080"     // #80808035: top bar separators
    readonly property color hover: "#18808080"         // #80808018: hovered flat buttons
    readonly property color buttonBorder: "#30808080"  // #80808030
    readonly property color frame: "#12808080"         // #80808012: icon and picture frames
    readonly property color countBadge: "#ef4444"
    readonly property color success: "#22c55e"

    // The colour with its alpha multiplied by factor ("made (1 - factor) more transparent").
    function fade(c, factor) {
        return Qt.rgba(c.r, c.g, c.b, c.a * factor)
    }

    // The first line of an outside text (a name, a version, a failure message), for places that
    // show one line: the text's own line breaks would otherwise cut it far short of the space it
    // has. Blank lines before it are skipped; an ellipsis marks that more lines follow.
    function firstLine(text) {
        const lines = String(text).replace(/^[\r\n\u2028\u2029]+/, "")
                                  .split(/\r\n|[\r\n\u2028\u2029]/)
        const rest = lines.slice(1).join("")
        return rest.length > 0 ? lines[0] + "\u2026" : lines[0]
    }

    // The image address that shows source with its colours replaced by c (transparency kept).
    // Works for the window's own images and for images embedded in the program; anything else
    // is shown untinted.
    function tinted(source, c) {
        const s = String(source)
        if (s === "")
            return ""
        const hex = String(c).substring(1)
        if (s.startsWith("image://vorel/") && !s.startsWith("image://vorel/tint/"))
            return "image://vorel/tint/" + hex + "/" + s.substring(14)
        if (s.startsWith("qrc:/"))
            return "image://vorel/tint/" + hex + "/qrc/" + s.substring(5)
        return s
    }
}
