import QtQuick
import QtQuick.Controls
import QtTest
import Telvano.Ui
import Telvano.Volubio

// The chat-view components: the attachment preview, the SMS input label, the templates
// sheet and the message row, driven through their inputs and signals.
Item {
    id: window
    width: 400
    height: 760

    readonly property url room: Qt.resolvedUrl("../data/volubio/room.png")
    readonly property url sticker: Qt.resolvedUrl("../data/volubio/sliding_box.tgs")

    function files(urls: var): var {
        return Attachments.fromPickedUrls(urls);
    }

    AttachmentPreviewPopup {
        id: preview
        files: []
        integrationName: "telegram"
    }
    SignalSpy {
        id: sent
        target: preview
        signalName: "sendRequested"
    }
    SignalSpy {
        id: removed
        target: preview
        signalName: "removeRequested"
    }
    SmsInputLabel {
        id: smsLabel
        y: 700
        width: 380
        characters: 0
        segments: 0
        overLimit: false
    }
    MessageRow {
        id: row
        width: 400
        text: ""
        time: new Date()
        isOwn: true
    }

    TestCase {
        name: "AttachmentPreview"
        when: windowShown

        function init() {
            preview.open();
        }
        function cleanup() {
            preview.close();
            sent.clear();
            removed.clear();
        }

        function test_layoutByFiles_data() {
            return [
                { tag: "one picture, large, no trash", urls: [window.room], single: true, list: false, trash: 0 },
                { tag: "one sticker file, a row without trash", urls: [window.sticker], single: false, list: true, trash: 0 },
                { tag: "two pictures side by side", urls: [window.room, window.room], single: false, list: false, trash: 2 },
                { tag: "picture and file: list with trash", urls: [window.room, window.sticker], single: false, list: true, trash: 2 }
            ];
        }
        function test_layoutByFiles(data) {
            preview.files = window.files(data.urls);
            compare(preview.files.length, data.urls.length);
            compare(findChild(preview.contentItem, "singlePreview").visible, data.single);
            compare(findChild(preview.contentItem, "fileList").visible, data.list);
            compare(findChild(preview.contentItem, "doublePreview").visible, !data.single && !data.list);
        }

        function test_countAndAddButton() {
            preview.files = window.files([window.room, window.room, window.room]);
            const count = findChild(preview.contentItem, "selectedCount");
            verify(count.text.indexOf("3/10") >= 0);
            verify(count.text.indexOf("#FFD32F2F") < 0);
            compare(findChild(preview.contentItem, "addFiles").visible, true);
            const ten = [];
            for (let i = 0; i < 10; ++i)
                ten.push(window.room);
            preview.files = window.files(ten);
            verify(count.text.indexOf("10/10") >= 0);
            verify(count.text.indexOf("#FFD32F2F") >= 0); // the full count is red
            compare(findChild(preview.contentItem, "addFiles").visible, false);
        }

        function test_sendAndRemove() {
            preview.files = window.files([window.room, window.room]);
            mouseClick(findChild(preview.contentItem, "sendFiles"));
            compare(sent.count, 1);
            compare(sent.signalArguments[0][0].length, 2);
            const trash = findChild(preview.contentItem, "trash1");
            verify(trash);
            mouseClick(trash);
            compare(removed.count, 1);
            compare(removed.signalArguments[0][0], 1);
        }

        function test_tooLargeNotice() {
            preview.files = window.files([window.room]);
            preview.fileSizeExceeded = false;
            compare(findChild(preview.contentItem, "tooLargeNotice").visible, false);
            preview.fileSizeExceeded = true;
            compare(findChild(preview.contentItem, "tooLargeNotice").visible, true);
        }

        function test_checkAddsUnderTheChannelsRules() {
            const chosen = window.files([window.room]);
            const added = window.files([window.sticker, window.room]);
            const result = Attachments.check(chosen, added, "telegram");
            compare(result.files.length, 2); // the sticker's extension is refused
            compare(result.alerts.length, 1);
            compare(result.fileSizeExceeded, false);
        }
    }

    TestCase {
        name: "SmsInputLabel"
        when: windowShown

        function test_label_data() {
            return [
                { tag: "empty", characters: 0, segments: 0, over: false, hint: true, count: "" },
                { tag: "one character", characters: 1, segments: 1, over: false, hint: false, count: "1/1 SMS" },
                { tag: "two segments", characters: 161, segments: 2, over: false, hint: false, count: "161/2 SMS" },
                { tag: "above the limit", characters: 1071, segments: 7, over: true, hint: false, count: "1071/7 SMS" }
            ];
        }
        function test_label(data) {
            smsLabel.characters = data.characters;
            smsLabel.segments = data.segments;
            smsLabel.overLimit = data.over;
            compare(findChild(smsLabel, "smsHint").visible, data.hint);
            if (!data.hint)
                compare(findChild(smsLabel, "smsCount").text, data.count);
            compare(findChild(smsLabel, "smsLimitWarning").visible, data.over);
        }
    }

    TestCase {
        name: "MessageRow"
        when: windowShown

        function test_mediaAboveText() {
            row.text = "";
            row.medias = [MessageParts.media({
                    "type": "image",
                    "fileName": "a.png"
                })];
            compare(findChild(row, "messageMedia").visible, true);
            row.medias = [];
            compare(findChild(row, "messageMedia").visible, false);
        }

        function test_autoclosedRow() {
            row.text = "Dialog was automatically closed due to no response from the client";
            row.autoclosed = true;
            compare(findChild(row, "messageColumn").visible, false);
            compare(findChild(row, "autoclosedText").text, row.text);
            row.autoclosed = false;
            compare(findChild(row, "messageColumn").visible, true);
        }
    }
}
