pragma Singleton
import QtQuick

// Code points of the Material icon font for the icons the screens use.
QtObject {
    readonly property string home: "\ue88a"
    readonly property string settings: "\ue8b8"
    readonly property string refresh: "\ue5d5"
    readonly property string close: "\ue5cd"
    readonly property string remove: "\ue15b"
    readonly property string vpnLock: "\ue62f"
    readonly property string errorOutline: "\ue001"
    readonly property string systemUpdate: "\ue62a"
    readonly property string lan: "\ueb2f"
    readonly property string router: "\ue328"
    readonly property string headset: "\ue310"
    readonly property string wallet: "\ue850"
    readonly property string globe: "\ue80b"
    readonly property string arrowBack: "\ue5c4"
    readonly property string networkCheck: "\ue640"
    readonly property string sync: "\ue627"
    readonly property string cloudOff: "\ue2c1"
    readonly property string checkCircle: "\ue86c"
    readonly property string info: "\ue88e"
    readonly property string warning: "\ue002"
    readonly property string person: "\ue7fd"
    readonly property string lock: "\ue897"
    readonly property string visibility: "\ue8f4"
    readonly property string visibilityOff: "\ue8f5"
}
