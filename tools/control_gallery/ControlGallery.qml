import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui

// Every control of the kit in its states, for the screenshot tests and for looking at the
// look by hand. Texts here are samples, not product texts.
ThemedWindow {
    id: root

    title: "Telvano controls"
    visible: true

    component Caption: Text {
        Layout.topMargin: 12
        font.family: Styles.openSans
        font.pixelSize: Styles.largeFontSize
        font.weight: Font.DemiBold
        color: AppColors.black85
    }

    Flickable {
        id: flickable
        objectName: "galleryFlickable"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 40
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: 12
            y: 12
            width: flickable.width - 24
            spacing: 6

            Caption { text: "Text styles" }
            TabBar {
                Layout.fillWidth: true
                TabButton {
                    objectName: "galleryTabsIndicatorStyle"
                    text: "Contacts"
                    font: Styles.textStyleForTabsIndicator.font
                }
                TabButton {
                    text: "Departments"
                    font: Styles.textStyleForTabsIndicator.font
                }
            }
            Text {
                objectName: "gallerySettingsTitleStyle"
                text: "Settings title"
                font: Styles.textStyleForSettingsTitle.font
                color: Styles.textStyleForSettingsTitle.color
            }
            Text {
                objectName: "gallerySettingsSubTitleStyle"
                text: "Settings subtitle"
                font: Styles.textStyleForSettingsSubTitle.font
                color: Styles.textStyleForSettingsSubTitle.color
            }
            Rectangle {
                implicitWidth: settingsButtonLabel.implicitWidth + 32
                implicitHeight: 36
                radius: 18
                color: AppColors.green
                Text {
                    id: settingsButtonLabel
                    objectName: "gallerySettingsBtnStyle"
                    anchors.centerIn: parent
                    text: "Settings button"
                    font: Styles.textStyleForSettingsBtn.font
                    color: Styles.textStyleForSettingsBtn.color
                }
            }

            Caption { text: "Buttons" }
            Flow {
                Layout.fillWidth: true
                spacing: 0
                PrimaryButton {
                    objectName: "galleryPrimaryButton"
                    text: "Reload"
                    pressAction: () => {}
                }
                PrimaryButton {
                    objectName: "galleryDisabledButton"
                    text: "Disabled"
                }
                SecondaryButton {
                    text: "Lead"
                    pressAction: () => {}
                }
                WarningButton {
                    text: "Apply"
                    pressAction: () => {}
                }
                CancelButton {
                    text: "No"
                    pressAction: () => {}
                }
                PrimaryDelayButton {
                    text: "Allow"
                    pressAction: () => {}
                }
                PrimaryButtonWithoutBg {
                    text: "Send"
                    pressAction: () => {}
                }
                PrimaryButtonWithoutBg {
                    text: "Open"
                    active: false
                    pressAction: () => {}
                }
                CancelButtonWithoutBg {
                    text: "Cancel"
                    pressAction: () => {}
                }
                CapsuleButton {
                    text: "Clear cache"
                    pressAction: () => {}
                }
            }

            SnackBar {
                objectName: "galleryAlertSnackBar"
                Layout.fillWidth: true
                message: "Sample alert with its Dismiss button"
                dismissAction: true
                persistent: true
            }
            SnackBar {
                objectName: "galleryInfoSnackBar"
                Layout.fillWidth: true
                message: "Sample info"
                background: AppColors.lightGreen
                textColor: AppColors.nearBlack
                persistent: true
            }
            TopNotification {
                Layout.fillWidth: true
                text: "The speakers or microphone are not detected or are not working"
                icon: "\ue02b"
                color: AppColors.darkRed
            }

            Caption { text: "Call controls" }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                Rectangle {
                    color: AppColors.green
                    implicitWidth: callBar.implicitWidth + 16
                    implicitHeight: callBar.implicitHeight + 16
                    Row {
                        id: callBar
                        anchors.centerIn: parent
                        spacing: 8
                        PickUpPhone { pressAction: () => {} }
                        PutDownPhone { pressAction: () => {} }
                        SmsNumber { pressAction: () => {} }
                    }
                }
                PickUpPhoneBig { pressAction: () => {} }
                PutDownPhoneBig { pressAction: () => {} }
            }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                DialpadButton { pressAction: () => {} }
                NewCallButton { pressAction: () => {} }
                CreateContactButton { pressAction: () => {} }
                PowerDialerPlay { pressAction: () => {} }
                PowerDialerPause { pressAction: () => {} }
                PowerDialerNext { pressAction: () => {} }
                CloseDialogButton { pressAction: () => {} }
            }
            HyperlinkButton {
                Layout.fillWidth: true
                text: "https://example.com/a/rather/long/address/that/does/not/fit/on/one/line/of/the/window"
                url: "https://example.com"
            }

            Caption { text: "Status" }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                StatusIcon { kind: "dot" }
                StatusIcon { kind: "dot"; isOnline: false }
                StatusIcon { kind: "dnd" }
                StatusIcon { kind: "dndOneHour" }
                StatusIcon { kind: "dndAllDay" }
                StatusIcon { kind: "dot"; isAvatar: false }
                StatusIcon { kind: "dnd"; isAvatar: false }
                StatusIcon { kind: "dndOneHour"; isAvatar: false }
                StatusIcon { kind: "dndAllDay"; isAvatar: false }
                EmployeeStatusIcon { type: 2 }
                EmployeeStatusIcon { type: 3 }
                EmployeeStatusIcon { type: 4 }
            }
            Flow {
                Layout.fillWidth: true
                spacing: 12
                Avatar { name: "Olena Kovalenko"; size: 48 }
                Avatar { name: "Sales"; size: 40; backgroundColor: AppColors.orangeDnd }
                Avatar { name: "Ivan Petrov"; size: 48; isMobile: true }
                Avatar { name: "Anna Nowak"; size: 64; backgroundColor: AppColors.lightGreen; statusColor: AppColors.green }
                DummyIcon {}
            }
            Search {
                Layout.fillWidth: true
                showClear: true
                text: "Olena"
            }
            ListSeparator { Layout.fillWidth: true }

            Caption { text: "Fields" }
            LoginField {
                Layout.fillWidth: true
                label: "Login"
                hint: "name@example.com"
            }
            PasswordField {
                Layout.fillWidth: true
                label: "Password"
                hint: "Password"
                text: "secret"
                errorText: "The password is too short"
            }
            ContactPageField {
                Layout.fillWidth: true
                label: "Phone"
                leadingIcon: "\ue0cd"
                text: PhoneMask.format("380671234567")
            }
            STUNServerField {
                Layout.fillWidth: true
                label: "STUN server"
                initialValue: "stun.example.com:3478"
            }

            Caption { text: "Dialogs and sheets" }
            // Drawn in place here; the application opens them as routes over a scrim.
            PopupDialog {
                objectName: "galleryPopupDialog"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Math.min(320, column.width - 24)
                Layout.topMargin: 12
                Layout.bottomMargin: 12
                picture: "qrc:/assets/images/settings/settings_gears.svg"
                buttonText: "Clear cache"
                message: "Temporary data will be deleted. This will not affect your personal files or settings"
                action: () => {}
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 180
                color: "#8A000000"
                clip: true
                BottomSheet {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.topMargin: 24
                    height: 156
                    title: "Select contact"
                    titleVerticalPadding: 6
                    Text {
                        x: 20
                        y: 12
                        text: "The contact book"
                        color: AppColors.black60
                    }
                }
            }

            Caption { text: "Lists and views" }
            SliverExpandableList {
                id: expandable
                Layout.fillWidth: true
                Layout.preferredHeight: 220
                model: 3
                expandedIndex: 0
                delegate: SliverExpandableTile {
                    id: tile
                    required property int index
                    readonly property var list: tile.ListView.view
                    width: tile.ListView.view.width
                    isExpanded: tile.list.expandedIndex === tile.index
                    onTapped: tile.list.toggle(tile.index)
                    leading: Component { Avatar { name: "Client " + 1; size: 40 } }
                    title: Component { Text { text: "Client"; font.pixelSize: Styles.largeFontSize } }
                    trailing: Component { PickUpPhone { pressAction: () => {} } }
                    expandedContent: Component {
                        Row {
                            spacing: 8
                            AppIcon { source: AppIcons.popupMenuIcon("call"); color: AppColors.black60; size: 28 }
                            AppIcon { source: AppIcons.popupMenuIcon("send_message"); color: AppColors.black60; size: 28 }
                            AppIcon { source: AppIcons.popupMenuIcon("edit"); color: AppColors.grey; size: 28 }
                        }
                    }
                }
            }
            TwoColumns {
                Layout.fillWidth: true
                leftCells: [{ label: "Visits", value: 3 }, { label: "Term", value: "phone" }, { label: "Referrer", value: "search" }]
                rightCells: [{ label: "Campaign", value: "spring" }, { label: "Source", value: "ads" }, { label: "Medium", value: "cpc" }]
            }
            Row {
                spacing: 8
                AppIcon { source: AppIcons.callStatus("No answer"); size: 22 }
                AppIcon { source: AppIcons.callStatus("incoming"); size: 22 }
                AppIcon { source: AppIcons.device("desktop"); size: 22 }
                AppIcon { source: AppIcons.os("Android 14"); size: 22 }
                AppIcon { source: AppIcons.browser("Firefox 120"); size: 22 }
                AppIcon { source: AppIcons.flagPictureByPhone("380671234567"); size: 14 }
                AppIcon { source: AppIcons.flagPicture("PL"); size: 14 }
                AppIcon { source: AppIcons.messenger("Telegram"); size: 40 }
                AppIcon { source: AppIcons.messenger("FacebookMessenger"); size: 40 }
            }
            LoadingView { Layout.fillWidth: true }
            EmptyPage { Layout.fillWidth: true; key: "empty_messengers" }
            ErrorPage { Layout.fillWidth: true; reloadAction: () => {} }
            QevLinearGradient {
                Layout.fillWidth: true
                Layout.preferredHeight: 120
                PrivacyPolicy {
                    anchors.fill: parent
                    anchors.margins: 12
                    termsUrl: "https://example.com/terms"
                    privacyUrl: "https://example.com/privacy"
                    email: "support@example.com"
                }
            }
            DebugModeMarker { Layout.fillWidth: true }
        }
    }
}
