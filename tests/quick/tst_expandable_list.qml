import QtQuick
import QtTest
import Telvano.Ui

Item {
    width: 400
    height: 600

    SliverExpandableList {
        id: list
        anchors.fill: parent
        model: 5
        delegate: SliverExpandableTile {
            required property int index
            objectName: "tile" + index
            width: ListView.view.width
            isExpanded: list.expandedIndex === index
            onTapped: list.toggle(index)
            title: Component {
                Text {
                    text: "Row"
                }
            }
            expandedContent: Component {
                Rectangle {
                    implicitHeight: 30
                    implicitWidth: 100
                }
            }
        }
    }

    TestCase {
        name: "ExpandableList"
        when: windowShown

        function tile(i) {
            return findChild(list, "tile" + i);
        }

        function test_oneRowOpenAtATime() {
            list.expandedIndex = -1;
            mouseClick(findChild(tile(1), "tileHeader"));
            compare(list.expandedIndex, 1);
            verify(tile(1).isExpanded);
            mouseClick(findChild(tile(3), "tileHeader"));
            compare(list.expandedIndex, 3);
            verify(!tile(1).isExpanded);
            verify(tile(3).isExpanded);
            let open = 0;
            for (let i = 0; i < 5; ++i)
                open += tile(i).isExpanded ? 1 : 0;
            compare(open, 1);
            mouseClick(findChild(tile(3), "tileHeader"));
            compare(list.expandedIndex, -1);
        }

        function test_animationAndDivider() {
            list.expandedIndex = -1;
            wait(50);
            compare(findChild(tile(2), "tileBody").height, 0);
            verify(findChild(tile(2), "tileDivider").visible);
            list.toggle(2);
            verify(tile(2).animatedProgress < 1);
            tryCompare(tile(2), "animatedProgress", 1, 1000);
            verify(findChild(tile(2), "tileBody").height > 30);
            list.toggle(2);
            tryCompare(tile(2), "animatedProgress", 0, 1000);
        }
    }
}
