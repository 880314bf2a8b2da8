pragma Singleton
import QtQuick
import Kelmar.Theme

// The light and dark themes; the system's setting chooses between them.
QtObject {
    readonly property bool dark: SystemAppearance.dark
    // For paths and file names.
    readonly property string fixedFont: SystemAppearance.fixedFontFamily

    readonly property color primary: "#2196F3"
    readonly property color accent: "#448AFF"
    readonly property color error: dark ? "#EF9A9A" : "#C62828"
    readonly property color surface: dark ? "#1E1E1E" : "#FFFFFF"
    readonly property color background: dark ? "#121212" : "#FFFFFF"
    readonly property color text: dark ? "#FFFFFF" : "#000000"
    readonly property color pageBackground: dark ? "#303030" : "#FFFFFF"

    // The header bar override of both themes.
    readonly property color headerBar: "#2196F3"
    readonly property color headerText: "#FFFFFF"
    readonly property int headerTitleSize: 18

    readonly property color nearBlack: "#212121"

    // The login and registration pages and the shared dialogs stay on white in both themes;
    // what is drawn on them takes these colours, never the theme's text colours.
    readonly property color card: "#FFFFFF"
    readonly property color cardText: nearBlack
    readonly property color cardSubtleText: "#757575"
    readonly property color cardFieldFill: "#F5F5F5"
    readonly property color cardError: "#C62828"
    // Darkens what lies behind a modal dialog, in both themes alike.
    readonly property color modalDim: "#7C000000"
    readonly property color lightGrey: "#EEEEEE"
    readonly property color fieldFill: dark ? "#2C2C2C" : "#F5F5F5"
    readonly property color subtleText: dark ? "#B0B0B0" : "#757575"
    // Warning text, readable on the page and on the selection in both themes.
    readonly property color warningText: dark ? "#FFB74D" : "#E65100"
    // Selected rows of a list.
    readonly property color selectionFill: dark ? "#1F3D5C" : "#D7EBFC"
    // The advanced settings dialog's tabs, switches and buttons.
    readonly property color dialogAccent: "#1E88E5"

    readonly property int buttonRadius: 8
    readonly property string iconFont: "Material Icons"

    // The theme's brightness estimate: dark colours get light icons.
    function isDarkColor(c) {
        return (0.299 * c.r + 0.587 * c.g + 0.114 * c.b) < 0.5
    }
}
