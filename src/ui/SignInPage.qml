import QtQuick
import Kelu.I18n
import Kelu.Theme
import Kelu.Ui

// The panel while nobody is signed in: checking the stored sign-in, waiting for the
// browser, no connection, or the invitation to sign in.
Item {
    id: view
    objectName: "sign-in"
    readonly property var texts: I18n.panel
    readonly property string status: SignIn.status

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width, 320)
        spacing: Theme.space6

        // Checking, waiting or offline: one status line, the pulse while something goes on.
        Column {
            visible: view.status !== "signedOut"
            width: parent.width
            spacing: Theme.space5

            ThinkingPulse {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: view.status === "loading" || view.status === "waiting"
            }
            Text {
                objectName: "sign-in-status"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                color: Theme.colorTextSecondary
                font.family: Theme.fontFamilySans
                font.pixelSize: Theme.fontSizeMd
                text: view.status === "loading" ? view.texts.t("auth.restoring")
                    : view.status === "offline" ? view.texts.t("auth.offline")
                    : view.status === "waiting" ? view.texts.t("auth.waiting")
                    : view.status === "mfa" ? view.texts.t("panel.placeholder") : ""
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Row {
                visible: view.status === "waiting"
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: Theme.space3

                ChoiceButton {
                    objectName: "sign-in-reopen"
                    text: view.texts.t("auth.reopen")
                    onActivated: SignIn.reopen()
                }
                ChoiceButton {
                    objectName: "sign-in-cancel"
                    text: view.texts.t("common.cancel")
                    onActivated: SignIn.cancel()
                }
            }
        }

        // Signed out: why to sign in, what went wrong last time, the way to do it.
        Column {
            visible: view.status === "signedOut"
            width: parent.width
            spacing: Theme.space6

            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                color: Theme.colorTextPrimary
                font.family: Theme.fontFamilySans
                font.pixelSize: Theme.fontSizeBase
                text: view.texts.t("auth.intro")
            }
            Rectangle {
                objectName: "sign-in-error"
                visible: SignIn.errorKey.length > 0
                width: parent.width
                height: errorText.implicitHeight + 2 * Theme.space4
                radius: Theme.radiusSm
                color: Theme.colorStatusDangerBg
                Accessible.role: Accessible.AlertMessage
                Accessible.name: errorText.text

                Text {
                    id: errorText
                    anchors.fill: parent
                    anchors.margins: Theme.space4
                    wrapMode: Text.WordWrap
                    verticalAlignment: Text.AlignVCenter
                    color: Theme.colorStatusDanger
                    font.family: Theme.fontFamilySans
                    font.pixelSize: Theme.fontSizeSm
                    text: SignIn.errorKey.length > 0 ? view.texts.t(SignIn.errorKey) : ""
                }
            }
            ChoiceButton {
                id: signInButton
                objectName: "sign-in-button"
                primary: true
                width: parent.width
                text: view.texts.t("auth.signIn")
                onActivated: SignIn.signIn()
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                color: Theme.colorTextMuted
                font.family: Theme.fontFamilySans
                font.pixelSize: Theme.fontSizeSm
                text: view.texts.t("auth.hint", { host: SignIn.host })
            }
            ChoiceButton {
                objectName: "sign-in-quit"
                anchors.horizontalCenter: parent.horizontalCenter
                text: view.texts.t("auth.quit")
                onActivated: SignIn.quit()
            }
        }
    }

    // The sign-in button takes the keyboard as soon as it is there.
    onStatusChanged: if (status === "signedOut") signInButton.forceActiveFocus()
    Component.onCompleted: if (status === "signedOut") signInButton.forceActiveFocus()
}
