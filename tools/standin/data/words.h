#pragma once

#include <QStringList>

// Word lists for the generated catalogue. Everything is invented here; the
// generator combines these into titles, descriptions and names.
namespace standin::words {

const QStringList &titleHeads();       // nominative noun phrases: "Лунный страж"
const QStringList &titleTails();       // genitive complements: "северных земель"
const QStringList &subtitles();        // after a colon: "Возвращение"
const QStringList &isekaiRoles();      // instrumental: "драконом"
const QStringList &givenNames();       // "Аки"
const QStringList &familyNames();      // "Мацуда"
const QStringList &roles();            // "начинающий маг"
const QStringList &dreams();           // instrumental: "великим магом"
const QStringList &sentencePatterns(); // with {A}, {B}, {G}, {R}, {D}, {W}
const QStringList &markedWords();      // words put between single-bracket tags
const QStringList &syllables();        // romaji syllables
const QStringList &genres();
const QStringList &cities();

} // namespace standin::words
