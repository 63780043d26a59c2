import QtQuick
import QtTest
import Telvano.Ui

Item {
    id: window
    width: 400
    height: 710

    Avatar {
        id: avatar
        size: 48
    }

    TestCase {
        name: "Avatar"
        when: windowShown

        // The avatar shows the program's one rule for initials.
        function test_initials_data() {
            return [
                { tag: "two words", name: "Olena Kovalenko", shown: "OK" },
                { tag: "three words take the first two", name: "Anna Maria Nowak", shown: "AM" },
                { tag: "one word gives two letters", name: "Sales", shown: "SA" },
                { tag: "lower case is upper-cased", name: "ivan petrov", shown: "IP" },
                { tag: "a single letter stays as it is", name: "a", shown: "a" },
                { tag: "the letter after a space is upper-cased", name: " a", shown: "A" },
                { tag: "runs of spaces", name: "  Olena    Kovalenko  ", shown: "OK" },
                { tag: "Cyrillic", name: "олена коваленко", shown: "ОК" },
                { tag: "spaces only", name: "   ", shown: "" },
                { tag: "empty", name: "", shown: "" }
            ];
        }
        function test_initials(data) {
            avatar.name = data.name;
            const text = findChild(avatar, "avatarInitials");
            verify(text);
            compare(text.text, data.shown);
            compare(text.visible, true);
        }

        function test_initialsLook() {
            avatar.name = "Sales";
            const text = findChild(avatar, "avatarInitials");
            compare(text.color, Qt.color("white"));
            compare(text.font.weight, Font.DemiBold);
            // A font keeps its letter spacing in 64ths of a pixel.
            fuzzyCompare(text.font.letterSpacing, 0.15, 1 / 64);
        }
    }
}
