#pragma once
// Cuts manuscript text into the pieces the speech engine is handed one at a time: runs of Latin
// words go to an English voice, everything else to the Mandarin voice, with Arabic numbers spelt
// out as Chinese words; long runs are cut at clause ends or after a few seconds' worth of text so
// that a running reading can be stopped between pieces.
#include <QList>
#include <QString>

struct SpeechChunk {
    QString text;
    bool latin = false;     // a run of Latin words, for the English voice
    bool clauseEnd = false; // ends at punctuation or a line break, so a pause belongs after it

    bool operator==(const SpeechChunk&) const = default;
};

// Longest piece in characters; about four seconds of Mandarin, a little more of English.
inline constexpr int kMaxHanChunk = 16;
inline constexpr int kMaxLatinChunk = 60;

// Pieces with nothing to pronounce (only spaces, breaks or punctuation) are left out.
QList<SpeechChunk> splitForSpeech(const QString& text);
