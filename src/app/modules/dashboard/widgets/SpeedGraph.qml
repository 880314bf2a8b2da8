pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import Kelmar.Theme
import Kelmar.Dashboard

// Upload and download over the last minute, one point per traffic reading, newest at the right,
// against a round scale at or above the minute's peak.
Item {
    id: graph
    // Null while the dashboard has no controller: the graph then draws its empty frame.
    property SpeedHistory history: null
    readonly property color uploadColour: "#4CAF50"
    readonly property color downloadColour: "#2196F3"
    // The plot area right of the axis labels.
    readonly property real plotLeft: axisLabels.width + 8
    readonly property real plotWidth: Math.max(width - plotLeft, 1)
    readonly property real plotHeight: Math.max(height - 6, 1)
    // The two polylines as drawn.
    readonly property var uploadPoints: pointsOf(history ? history.uploads : [])
    readonly property var downloadPoints: pointsOf(history ? history.downloads : [])

    implicitHeight: 96
    Accessible.role: Accessible.Chart
    Accessible.name: qsTr("实时速度")
    Accessible.description: graph.history ? graph.history.description : ""

    // Screen points of one series: the newest sample on the right edge, one step per reading.
    function pointsOf(values) {
        if (!graph.history)
            return []
        const step = graph.plotWidth / (graph.history.capacity - 1)
        const first = graph.history.capacity - values.length
        const points = []
        for (let i = 0; i < values.length; ++i) {
            const share = Math.min(values[i] / graph.history.scale, 1)
            points.push(Qt.point(graph.plotLeft + (first + i) * step, 3 + graph.plotHeight * (1 - share)))
        }
        return points
    }

    Column {
        id: axisLabels
        y: 0
        height: graph.height
        Text {
            id: topLabel
            objectName: "speedGraphScale"
            textFormat: Text.PlainText
            text: graph.history ? graph.history.scaleText : ""
            font.pixelSize: 10
            color: AppTheme.subtleText
        }
        Item { width: 1; height: (graph.height - topLabel.height * 3) / 2 }
        Text {
            textFormat: Text.PlainText
            text: graph.history ? graph.history.halfScaleText : ""
            font.pixelSize: 10
            color: AppTheme.subtleText
        }
        Item { width: 1; height: (graph.height - topLabel.height * 3) / 2 }
        Text {
            textFormat: Text.PlainText
            text: "0"
            font.pixelSize: 10
            color: AppTheme.subtleText
        }
    }

    // The top, middle and bottom lines.
    Repeater {
        model: 3
        Rectangle {
            required property int index
            x: graph.plotLeft
            y: 3 + graph.plotHeight * index / 2
            width: graph.plotWidth
            height: 1
            color: AppTheme.lightGrey
        }
    }

    Shape {
        id: lines
        objectName: "speedGraphLines"
        anchors.fill: parent
        ShapePath {
            objectName: "uploadLine"
            strokeColor: graph.uploadColour
            strokeWidth: 2
            fillColor: "transparent"
            PathPolyline { path: graph.uploadPoints }
        }
        ShapePath {
            objectName: "downloadLine"
            strokeColor: graph.downloadColour
            strokeWidth: 2
            fillColor: "transparent"
            PathPolyline { path: graph.downloadPoints }
        }
    }
}
