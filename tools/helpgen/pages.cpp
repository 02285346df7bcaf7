/*
 * Paints the four help pictures. Each page starts from a blank image of its own size constant and
 * draws a header whose return value becomes `top`; everything else is laid out below that. The
 * other parts are a window shot drawn into an area, numbered callouts on named controls of that
 * shot, legends numbered to match, and panels of rich text. drawShot returns a PlacedShot whose
 * target rectangle, not the requested area, positions the legends and the panel column. Callouts
 * that find no control are appended to `missing` for main to report; the player page uses drawn
 * illustrations and no shot.
 */
#include "tools/helpgen/pages.h"

#include "tools/helpgen/illustrations.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace helpgen {

namespace {

// Counts from 0: ("txtPause", 10) gives txtPause_0 … txtPause_9.
QStringList arrayNames(const QString& base, int count) {
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << base + u'_' + QString::number(i);
    return names;
}

// Draws the callouts and notes which of them found no control in the shot.
void drawCallouts(QPainter& p, const Shot& shot, const PlacedShot& placed, const QList<Callout>& callouts,
                  QStringList* missing) {
    // missing may be null. Each miss adds one entry, the callout's control names joined by commas,
    // such as "cmdAdd,cmdAddAll".
    for (const Callout& c : callouts) {
        if (!drawCallout(p, shot, placed, c) && missing)
            *missing << c.controls.join(u',');
    }
}

struct Panel {
    QString heading;
    QString html;
};

// Panels side by side across `area`, all as tall as the tallest.
void drawPanelRow(QPainter& p, QRect area, const QList<Panel>& panels, int gap, int pixelSize) {
    // Each panel gets an equal integer share of the width left after the gaps. A 1000-wide area
    // with four panels and gap 10 gives (1000 − 30) / 4 = 242, so the panels start at x + 0, 252,
    // 504 and 756. Any remainder from the division stays blank at the right.
    const int width = (area.width() - gap * (int(panels.size()) - 1)) / int(panels.size());
    for (int i = 0; i < panels.size(); ++i)
        drawPanel(p, QRect(area.x() + i * (width + gap), area.y(), width, area.height()), panels[i].heading,
                  panels[i].html, pixelSize);
}

// Panels one under the other; returns the y below the last.
int drawPanelColumn(QPainter& p, QRect area, const QList<Panel>& panels, int gap, int pixelSize) {
    int y = area.y();
    for (const Panel& panel : panels)
        y += drawPanel(p, QRect(area.x(), y, area.width(), 0), panel.heading, panel.html, pixelSize) + gap;
    return y;
}

} // namespace

QImage playlistSetupPage(const Shot& mainShot, QStringList* missing) {
    QImage image = blankPicture(kPlaylistPictureSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int top = drawHeader(p, image.width(), u"Playlist Setup"_s,
                               u"Prepare the SD card and build the player's playlists"_s);

    // The four steps run left to right across the bottom strip, in the order listed.
    const QList<Panel> steps = {
        {u"1  Copy the music"_s,
         u"Copy the MP3 files into the card's <b>root folder</b>, not into a folder. Names of up to "
         u"<b>20 letters, digits and blanks</b>, ending in <b>.mp3</b> in small letters."_s},
        {u"2  Choose the card"_s,
         u"Put the card into the card reader and choose its drive (1). After changing the card's "
         u"files, click <b>Refresh SD Card</b> and choose the drive again."_s},
        {u"3  Build a playlist"_s,
         u"<b>Double-click</b> a file in the SD Card list to add it to the playlist. "
         u"<b>Double-click</b> a playlist entry to hear it on this computer."_s},
        {u"4  Save it under a number"_s,
         u"Set the number <b>1\u20139 or 0</b> and a name, click <b>Save</b>. Up to <b>ten "
         u"playlists</b>: the player's selector chooses which one plays."_s},
    };
    // The steps strip sits 12 above the image's bottom. The shot area fills the height between the
    // header and the strip, with 12 px of space at each end.
    const int stepsHeight = 126;
    const int margin = 12;
    const QRect stepsArea(margin, image.height() - margin - stepsHeight, image.width() - 2 * margin,
                          stepsHeight);

    // 580 is only the width offered to the shot. The legend is placed 20 right of where the shot
    // actually landed, so a narrower shot gives the legend more room.
    const QRect shotArea(margin, top + 12, 580, stepsArea.top() - top - 24);
    const PlacedShot placed = drawShot(p, mainShot, shotArea);

    // Each callout has a number, the object names of the controls it marks, and optionally an
    // alignment. One callout can cover several controls: 5 marks both add buttons and 12 marks
    // four list buttons.
    const QList<Callout> callouts = {
        {1, {u"drvCard"_s}},
        {2, {u"cmdRefresh"_s}, Qt::AlignRight | Qt::AlignTop},
        {3, {u"lstCard"_s}, Qt::AlignCenter},
        {4, {u"cmdCardAdvanced"_s}, Qt::AlignLeft | Qt::AlignBottom},
        {5, {u"cmdAdd"_s, u"cmdAddAll"_s}},
        {6, {u"lstList"_s}, Qt::AlignCenter},
        {7, {u"cmdListAdanced"_s}, Qt::AlignLeft | Qt::AlignBottom},
        {8, {u"cmdPreview"_s, u"cmdStop"_s}},
        {9, {u"txtList"_s, u"cmdUp"_s, u"cmdDown"_s}},
        {10, {u"txtName"_s}},
        {11, {u"cmdLoad"_s, u"cmdSave"_s, u"cmdDelete"_s}, Qt::AlignRight | Qt::AlignTop},
        {12,
         {u"cmdMoveUp"_s, u"cmdMoveDown"_s, u"cmdRemove"_s, u"cmdClear"_s},
         Qt::AlignRight | Qt::AlignBottom},
        {13, {u"cmdPrint"_s}, Qt::AlignRight | Qt::AlignTop},
        {14, {u"menu:Help"_s}, Qt::AlignRight | Qt::AlignVCenter},
    };
    drawCallouts(p, mainShot, placed, callouts, missing);

    // The legend numbers are the callout numbers. A callout that found no control still keeps its
    // legend line here.
    const QList<QPair<int, QString>> legend = {
        {1, u"The card's <b>drive</b>."_s},
        {2, u"<b>Refresh SD Card</b>: reads the drives again."_s},
        {3, u"The MP3 files in the card's root folder."_s},
        {4, u"<b>Advanced</b> settings of the card file."_s},
        {5, u"<b>&gt;</b> adds the selected file, <b>&gt;&gt;&gt;</b> all files."_s},
        {6, u"The playlist, in playing order."_s},
        {7, u"<b>Advanced</b> settings of one entry."_s},
        {8, u"<b>Preview Selected MP3</b>, <b>Stop Music</b>."_s},
        {9, u"Playlist number; <b>Up</b>/<b>Down</b> step and open."_s},
        {10, u"The playlist's name."_s},
        {11, u"<b>Open</b>, <b>Save</b> or <b>Delete</b> this number."_s},
        {12, u"Reorder, remove, or clear the list."_s},
        {13, u"<b>Print Playlist</b>; File menu: <b>Print Library</b>."_s},
        {14, u"These help pages."_s},
    };
    const int legendLeft = int(placed.target.right()) + 20;
    drawLegend(p, QRect(legendLeft, top + 14, image.width() - margin - legendLeft, shotArea.height()), legend,
               12, 5);

    // The steps are drawn last, into stepsArea, 10 px apart.
    drawPanelRow(p, stepsArea, steps, 10, 12);
    return image;
}

QImage advancedOptionsPage(const Shot& advShot, QStringList* missing) {
    QImage image = blankPicture(kAdvPictureSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int top = drawHeader(p, image.width(), u"Advanced Options"_s,
                               u"Pauses, output switching, fade mode and volume of a track"_s);
    const int margin = 12;

    // The shot gets a fixed 470 × 380 area at the top left. The two legends go below it and the
    // panel column to its right.
    const QRect shotArea(margin, top + 12, 470, 380);
    const PlacedShot placed = drawShot(p, advShot, shotArea);
    // Callout 6 marks the whole output grid: txtOutput1_0 … txtOutput1_9 through txtOutput8_0 …
    // txtOutput8_9, 80 names in all.
    QStringList outputs;
    for (int d = 1; d <= 8; ++d)
        outputs << arrayNames(u"txtOutput"_s + QString::number(d), 10);
    // Callouts 3 and 7 each mark all ten boxes of their row.
    const QList<Callout> callouts = {
        {1, {u"lblName"_s}, Qt::AlignLeft | Qt::AlignVCenter},
        {2, {u"txtVol"_s, u"cmdVolUp"_s, u"cmdVolDown"_s}},
        {3, arrayNames(u"txtPause"_s, 10)},
        {4, {u"optNorm"_s, u"opt1"_s, u"opt2"_s}},
        {5, {u"chkPlayNext"_s}, Qt::AlignRight | Qt::AlignTop},
        {6, outputs},
        {7, arrayNames(u"txtOutputAll"_s, 10), Qt::AlignLeft | Qt::AlignBottom},
        {8, {u"lblLength"_s}, Qt::AlignLeft | Qt::AlignVCenter},
        {9, {u"cmdSave"_s, u"cmdClearAll"_s, u"cmdCancel"_s}, Qt::AlignLeft | Qt::AlignBottom},
    };
    drawCallouts(p, advShot, placed, callouts, missing);

    // Both legends start 14 below the shot as placed, and each gets 200 of height.
    const int legendTop = int(placed.target.bottom()) + 14;
    const QList<QPair<int, QString>> legendLeft = {
        {1, u"The track's file name."_s},
        {2, u"<b>Volume</b> 0\u20139 of this track (normally 7)."_s},
        {3, u"<b>Auto Pause</b>: seconds at which the track pauses."_s},
        {4, u"<b>Remote Fade</b>: see the panel at the right."_s},
        {5, u"<b>Auto Play Next Track</b> when this one ends."_s},
    };
    const QList<QPair<int, QString>> legendRight = {
        {6, u"Outputs 1\u20138: seconds to switch <span style=\"color:#1b7f3b\"><b>On</b></span> and "
            u"<span style=\"color:#b3261e\"><b>Off</b></span>."_s},
        {7, u"<b>ALL</b> switches all eight outputs together."_s},
        {8, u"How much of the line's 79 characters is used."_s},
        {9, u"<b>Save Settings</b>; <b>Clear All</b> empties every box; <b>Cancel</b>."_s},
    };
    // The legends split the placed shot's width in two, with 12 between them. A shot placed 470
    // wide gives half = 236, so each legend is 230 wide, the left one at x 12 and the right one at
    // x 254.
    const int half = (int(placed.target.width()) + 2) / 2;
    drawLegend(p, QRect(margin, legendTop, half - 6, 200), legendLeft, 13, 7);
    drawLegend(p, QRect(margin + half + 6, legendTop, half - 6, 200), legendRight, 13, 7);

    // The panel column starts 22 right of the placed shot and ends 12 above the image's bottom.
    const int columnLeft = shotArea.x() + int(placed.target.width()) + 22;
    const QRect column(columnLeft, top + 12, image.width() - margin - columnLeft, image.height() - top - 24);
    const QList<Panel> panels = {
        {u"For the card file or for one entry"_s,
         u"<b>Advanced</b> under the <b>SD Card</b> list: settings of the card file, saved at once in a file "
         u"beside it (Opening Theme.adv for Opening Theme.mp3). Every playlist that adds the file "
         u"<i>afterwards</i> starts from them.<br><b>Advanced</b> under the <b>Playlist</b>: settings of "
         u"that "
         u"entry only. They reach the card when you <b>Save</b> the playlist."_s},
        {u"Times"_s,
         u"Whole seconds from the start of the track, such as 30 or 125, in any box and any order: "
         u"saving sorts them by time."_s},
        {u"Up to about 15 times"_s,
         u"A track's settings share one line of 79 characters with its file name: the longer the name, "
         u"the fewer times fit (8). If saving reports <span class=\"warn\">Too many times!</span>, empty "
         u"some "
         u"boxes or shorten the file name, then save again."_s},
        {u"Remote Fade: the cue-next button"_s,
         u"<b>Fade &amp; Que Next</b>: fades this track out and cues the next one.<br>"
         u"<b>Fade - Que - Play Next</b>: fades out, cues the next track and plays it.<br>"
         u"<b>No Fade - Que &amp; Play Next</b>: cues and plays the next track at once."_s},
    };
    drawPanelColumn(p, column, panels, 8, 12);
    return image;
}

QImage playerOperationPage() {
    QImage image = blankPicture(kPlayerPictureSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int top = drawHeader(p, image.width(), u"Player Operation"_s,
                               u"The Veltrio player, its remote and the foot pause trigger"_s);

    // The player with its parts labelled.
    const QRectF body(80, top + 62, 430, 200);
    // Position 3 turns the drawn pointer to index 2, -75 degrees.
    const DeviceParts device = drawDevice(p, body, 3);
    // The label anchors at top + 34 form a row above the body, which starts at top + 62. The
    // selector's dot is 0.7 radius up and 0.7 radius left of the knob centre, about 0.99 radius
    // out, so it lands on the knob's rim.
    drawLeader(p, device.selector + QPointF(-device.selectorRadius * 0.7, -device.selectorRadius * 0.7),
               QPointF(body.left() + 10, top + 34), u"Playlist selector 1\u20139, 0"_s, Qt::AlignLeft);
    drawLeader(p, device.lamp + QPointF(0, -7), QPointF(device.lamp.x() + 30, top + 34), u"Status lamp"_s,
               Qt::AlignLeft);
    // The Reset and Outputs labels hang on a row 30 below the body. Outputs is right-aligned, so
    // its text ends left of the terminal row.
    drawLeader(p, device.reset + QPointF(7, 5), QPointF(device.reset.x() + 48, body.bottom() + 30),
               u"Reset"_s, Qt::AlignLeft);
    drawLeader(p, device.cardSlot.center() + QPointF(6, -22),
               QPointF(device.cardSlot.center().x() + 30, top + 34), u"SD card"_s, Qt::AlignLeft);
    drawLeader(p, QPointF(device.outputs.left() + 6, device.outputs.bottom()),
               QPointF(device.outputs.left() - 60, body.bottom() + 30), u"Outputs 1\u20138"_s,
               Qt::AlignRight);

    // Remote and foot trigger below.
    const QRectF remoteBody(150, body.bottom() + 62, 96, 232);
    const RemoteParts remote = drawRemote(p, remoteBody);
    const qreal labelX = remoteBody.right() + 40;
    // Each leader dot is offset from its button's centre by that button's radius (0.27 or 0.16 of
    // the width), so it lands on the button's rim. The right-hand labels all share labelX, 40
    // right of the remote.
    drawLeader(p, remote.pause + QPointF(remoteBody.width() * 0.27, 0), QPointF(labelX, remote.pause.y()),
               u"Pause / Resume"_s, Qt::AlignLeft);
    drawLeader(p, remote.next + QPointF(remoteBody.width() * 0.16, 0), QPointF(labelX, remote.next.y()),
               u"Cue next track"_s, Qt::AlignLeft);
    drawLeader(p, remote.previous + QPointF(-remoteBody.width() * 0.16, 0),
               QPointF(remoteBody.left() - 24, remote.previous.y()), u"Cue previous"_s, Qt::AlignRight);
    drawLeader(p, QPointF(remote.volume.right(), remote.volume.center().y()),
               QPointF(labelX, remote.volume.center().y()), u"Volume up / down"_s, Qt::AlignLeft);
    // The muted pen and this font stay set for the foot trigger's caption too, because
    // drawFootTrigger restores the state it changes.
    p.setPen(colour::muted);
    p.setFont(font(13, QFont::Bold));
    p.drawText(QRectF(remoteBody.left() - 40, remoteBody.bottom() + 10, remoteBody.width() + 80, 20),
               Qt::AlignCenter, u"Wireless remote"_s);

    const QRectF pedal(430, remoteBody.top() + 150, 140, 56);
    // The pedal's cable ends 4 in from the player body's right edge and 60 above its bottom.
    drawFootTrigger(p, pedal, QPointF(body.right() - 4, body.bottom() - 60));
    p.drawText(QRectF(pedal.left() - 20, pedal.bottom() + 10, pedal.width() + 40, 20), Qt::AlignCenter,
               u"Foot pause trigger"_s);

    const QList<Panel> panels = {
        {u"Choose a playlist"_s,
         u"Turn the <b>selector</b> to <b>1\u20139 or 0</b>: the player plays the playlist saved under that "
         u"number with the setup tool (Help: Playlist Setup)."_s},
        {u"Status lamp and Reset"_s,
         u"When the lamp shows an error, the likely causes are:"
         u"<ul style=\"margin-left:-22px\"><li>no SD card in the player;</li>"
         u"<li>no playlist saved under the number the selector points to;</li>"
         u"<li>files of that playlist missing from the card's root folder \u2013 opening the playlist "
         u"in the setup tool names them.</li></ul>"
         u"Put it right, then press <b>Reset</b> to restart the player."_s},
        {u"Wireless remote"_s,
         u"<b>Pause / Resume</b> holds the track and continues it, also after an automatic pause. "
         u"<b>Cue next track</b> does what the track's Remote Fade setting says (Help: Advanced Options). "
         u"<b>Cue previous</b> goes back a track. <b>Volume up / down</b> while it plays."_s},
        {u"Foot pause trigger"_s, u"Pauses the playback by foot, so your hands stay free."_s},
        {u"A lasting volume for a track"_s,
         u"In the setup tool, open <b>Advanced</b> for the track, set the volume <b>0\u20139</b> "
         u"(normally 7) with /\\ and \\/, and click <b>Save Settings</b>."_s},
        {u"Outputs"_s, u"Eight switchable outputs: each track can switch them on and off at set seconds "
                       u"(Help: Advanced Options)."_s},
    };
    const int columnLeft = 580;
    // The panels stack from top + 12 in a zero-height area, so the column is as tall as its texts
    // need. It starts at x 580, right of the player body, which ends at x 510.
    drawPanelColumn(p, QRect(columnLeft, top + 12, image.width() - 12 - columnLeft, 0), panels, 7, 13);
    return image;
}

QImage rehearsalPage(const Shot& rehearseShot, QStringList* missing) {
    QImage image = blankPicture(kRehearsePictureSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int top = drawHeader(p, image.width(), u"Rehearsal"_s,
                               u"The player run on the computer: hear a playlist, see its outputs"_s);
    const int margin = 12;
    // The shot spans the full width between the margins and is 360 high; both legends go below it.
    const QRect shotArea(margin, top + 12, image.width() - 2 * margin, 360);
    const PlacedShot placed = drawShot(p, rehearseShot, shotArea);
    // These names run from lblLamp_1 to lblLamp_8, while arrayNames counts from 0.
    QStringList lamps;
    for (int d = 1; d <= 8; ++d)
        lamps << u"lblLamp_"_s + QString::number(d);
    const QList<Callout> callouts = {
        {1, {u"cboSelector"_s}},
        {2, {u"lblStatusLamp"_s}},
        {3, lamps},
        {4, {u"lblEntry"_s, u"lblTime"_s, u"picRehearsalTimeline"_s}, Qt::AlignLeft | Qt::AlignBottom},
        {5,
         {u"cmdRemotePrevious"_s, u"cmdRemotePause"_s, u"cmdRemoteNext"_s, u"cmdRemoteUp"_s,
          u"cmdRemoteDown"_s}},
        {6, {u"cmdFootPause"_s}, Qt::AlignRight | Qt::AlignTop},
        {7, {u"cmdReset"_s, u"cmdJumpNext"_s}},
        {8, {u"lstEvents"_s, u"cmdSaveLog"_s}, Qt::AlignRight | Qt::AlignTop},
    };
    drawCallouts(p, rehearseShot, placed, callouts, missing);

    const int legendTop = int(placed.target.bottom()) + 14;
    const QList<QPair<int, QString>> legendLeft = {
        {1, u"The <b>selector</b>: choosing a number starts that playlist."_s},
        {2, u"The <b>status lamp</b>: an error as the player would show it."_s},
        {3, u"Outputs 1–8, <b>On</b> or <b>Off</b>, as the tracks switch them."_s},
        {4, u"The entry playing, its time; the strip marks its commands."_s},
    };
    const QList<QPair<int, QString>> legendRight = {
        {5, u"The remote: <b>Space</b> pause/resume, <b>Left</b>/<b>Right</b> cue, <b>Up</b>/<b>Down</b> "
            u"volume."_s},
        {6, u"The foot pause trigger."_s},
        {7, u"<b>Reset</b> starts over; <b>Jump</b> goes to 2 s before the next event."_s},
        {8, u"Every event with its time; <b>Save Log</b> keeps it."_s},
    };
    // Here the halves come from the image width, not from the placed shot. A 1000-wide image gives
    // (1000 − 24) / 2 = 488, so each legend is 482 wide, at x 12 and x 506.
    const int half = (image.width() - 2 * margin) / 2;
    drawLegend(p, QRect(margin, legendTop, half - 6, 200), legendLeft, 12, 5);
    drawLegend(p, QRect(margin + half + 6, legendTop, half - 6, 200), legendRight, 12, 5);
    return image;
}

} // namespace helpgen
