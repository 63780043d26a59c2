import QtQuick

// A part of the main page that is hidden at first (a call bar, the power dialer's strip): made
// when it first shows, then kept, as wide as the column it is in and as high as it wants.
// The column's width is taken rather than the holder's own: a column layout of Qt 6.4 leaves
// an item that shows while the page is covered (a call bar under the call page) zero wide.
// Hidden, it also asks for no height: a column layout of Qt 6.4 does not hear of a child
// hidden while the page is covered (a call that ends under the call page), and would keep
// its place as a blank band under the app bar.
Item {
    id: root

    property bool shown: false
    property Component content

    visible: root.shown
    implicitHeight: root.shown ? holder.implicitHeight : 0

    Loader {
        id: holder
        width: root.parent ? root.parent.width : root.width
        active: root.shown || holder.item !== null
        sourceComponent: root.content
    }
}
