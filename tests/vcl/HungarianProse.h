#pragma once
// Ordinary Hungarian prose in paragraphs, as the boxes get it (code page 1250, CR LF between
// paragraphs): names and kerning pairs ("Ta", "Vi", "Ve"), quotation marks, dashes, ellipses,
// digits.

#include "vcl/core/CodePage1250.h"

#include <string>

inline const char* const kHungarianParagraphs[] = {
    "Reggel hét órakor már mindenki a konyhában ült. Talán Tamás, Vilma vagy Vendel tudta "
    "volna megmondani, ki hagyta nyitva az ablakot, de egyikük sem szólt. Az asztalon egy "
    "félig megírt levél feküdt, mellette egy csésze kihűlt tea és két kulcs, amelyeket senki "
    "sem ismert fel.",
    "– Ki volt itt éjjel? – kérdezte végül Vilma, és a levélre mutatott. A sorok ferdén "
    "futottak, mintha valaki sietve, állva írta volna őket: „Ne keressetek. A titkos üzenetet "
    "a régi kútnál hagytam, a harmadik kő alatt.” Tamás elnevette magát, de a nevetése hamar "
    "elhalt.",
    "Délután hárman indultak el a falu végébe. Az út sáros volt, a fák ágairól víz csöpögött, "
    "és a távolban egy kutya ugatott. Vendel vitte a lámpát, Vilma a térképet, Tamás pedig a "
    "két kulcsot forgatta a zsebében. Amikor a kúthoz értek, már alkonyodott; a kövek hidegek "
    "és nedvesek voltak, a harmadik alatt pedig tényleg ott lapult egy kis, viaszosvászonba "
    "csavart csomag.",
    "A csomagban egy füzet volt, tele számokkal: 0110 1001, 0111 0100, és így tovább, "
    "oldalakon át. „Bináris kód” – mondta Vendel, aki valaha rádiós volt. „Minden nyolc jegy "
    "egy betű.” Vilma leült egy kőre, és papírt vett elő. Tizenöt perc múlva az első szó már "
    "olvasható volt: „Találkozó”.",
    "Hazafelé senki sem beszélt. Otthon Tamás újra elővette a levelet, és most vette csak "
    "észre, hogy az aláírás helyén három apró pont áll... Vajon kinek a jele ez? Ő maga? Vagy "
    "valaki, aki régen itt lakott, és most visszatért? A kérdésre aznap éjjel sem kaptak "
    "választ.",
};

// The paragraphs over and over until the text holds at least `size` bytes.
inline std::string HungarianProse(std::size_t size) {
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i) {
        if (!text.empty())
            text += "\r\n";
        text += cp1250::FromUtf8Lossy(kHungarianParagraphs[i % std::size(kHungarianParagraphs)]);
    }
    return text;
}
