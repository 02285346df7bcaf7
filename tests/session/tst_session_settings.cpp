// The track settings being edited, headless: each slot edit is one step that undoes and redoes
// exactly, typing on in one slot is one step, and a fresh track leaves nothing to undo.

#include "session/track_settings_model.h"

#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

using namespace Qt::StringLiterals;
using card::SlotRef;

class TestSessionSettings : public QObject {
    Q_OBJECT

private slots:
    void eachEditIsOneStep_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("stepText");
        QTest::addColumn<QString>("after"); // the settings afterwards, as an advanced string
        QTest::newRow("typed") << u"type"_s << u"Typing"_s << u"a.mp36V5 P10 3+2 3-30"_s;
        QTest::newRow("stamped") << u"stamp"_s << u"Stamp"_s << u"a.mp36V5 P10 3+2 3-30"_s;
        QTest::newRow("pasted") << u"paste"_s << u"Paste Settings"_s << u"a.mp3 V2 P1"_s;
        QTest::newRow("shifted") << u"shift"_s << u"Shift Times"_s << u"a.mp36V5 P15 3+7"_s;
        QTest::newRow("cleared") << u"clear"_s << u"Clear All"_s << u"a.mp36V5"_s;
    }
    void eachEditIsOneStep() {
        QFETCH(QString, edit);
        QFETCH(QString, stepText);
        QFETCH(QString, after);
        session::TrackSettingsModel model;
        const card::TrackSettings before = card::readAdvString(u"a.mp36V5 P10 3+2"_s);
        model.load(before);
        QSignalSpy changed(&model, &session::TrackSettingsModel::changed);
        const SlotRef out3second{SlotRef::Output, 3, 1};
        if (edit == u"type"_s) {
            model.type(out3second, u"3"_s);
            model.type(out3second, u"30"_s); // typing on: the same step
        } else if (edit == u"stamp"_s) {
            model.stamp(out3second, u"30"_s);
        } else if (edit == u"paste"_s) {
            model.paste(card::readAdvString(u"a.mp3 V2 P1"_s));
        } else if (edit == u"shift"_s) {
            model.shift(card::readAdvString(u"a.mp36V5 P15 3+7"_s));
        } else {
            model.clearTimes();
        }
        QCOMPARE(model.settings(), card::readAdvString(after));
        QCOMPARE(model.stack()->count(), 1);
        QCOMPARE(model.stack()->undoText(), stepText);
        QVERIFY(changed.count() >= 1);
        model.stack()->undo();
        QCOMPARE(model.settings(), before);
        model.stack()->redo();
        QCOMPARE(model.settings(), card::readAdvString(after));
    }

    void nothingChangedIsNoStep() {
        session::TrackSettingsModel model;
        model.load(card::readAdvString(u"a.mp3 V7 P10"_s));
        model.type({SlotRef::Pause, 0, 0}, u"10"_s);
        model.type({SlotRef::Output, 9, 0}, u"5"_s); // no such output
        model.type({SlotRef::Pause, 0, 10}, u"5"_s); // no such slot
        model.paste(model.settings());
        QCOMPARE(model.stack()->count(), 0);
        QCOMPARE(model.slot({SlotRef::Pause, 0, 0}), u"10"_s);
        QCOMPARE(model.slot({SlotRef::Output, 9, 0}), QString());
    }

    // Typed back to what it was (the box's own undo): the step goes.
    void typingBackLeavesNoStep() {
        session::TrackSettingsModel model;
        model.load(card::readAdvString(u"a.mp3 V7"_s));
        model.paste(card::readAdvString(u"a.mp3 V7 1A4"_s));
        const SlotRef pause{SlotRef::Pause, 0, 0};
        model.type(pause, u"1"_s);
        model.type(pause, u"12"_s);
        model.type({SlotRef::AllOutputs, 0, 0}, u"8"_s); // another slot: a step of its own
        QCOMPARE(model.stack()->count(), 3);
        model.type({SlotRef::AllOutputs, 0, 0}, u"4"_s);
        QCOMPARE(model.stack()->count(), 2);
        QCOMPARE(model.stack()->undoText(), u"Typing"_s);
        model.stack()->undo();
        QCOMPARE(model.settings(), card::readAdvString(u"a.mp3 V7 1A4"_s));
    }

    // A fresh track: no step of the one before; adopting (mode, volume) is no step either.
    void loadAndAdopt() {
        session::TrackSettingsModel model;
        model.load(card::readAdvString(u"a.mp3 V7"_s));
        model.type({SlotRef::Pause, 0, 0}, u"5"_s);
        card::TrackSettings louder = model.settings();
        louder.volume = u"9"_s;
        model.adopt(louder);
        QCOMPARE(model.stack()->count(), 1);
        QCOMPARE(model.settings().volume, u"9"_s);
        model.load(card::readAdvString(u"b.mp3 V3 P1"_s));
        QVERIFY(!model.stack()->canUndo());
        QCOMPARE(model.settings().trackName, u"b.mp3"_s);
    }
};

QTEST_GUILESS_MAIN(TestSessionSettings)
#include "tst_session_settings.moc"
