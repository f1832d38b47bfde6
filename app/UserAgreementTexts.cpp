// The built-in texts of the user agreement dialog, in the hypertext markup. This file is Latin-1: the
// engine shows each byte as the character of the same code.

#include "app/UserAgreement.h"

namespace altivue {

namespace {

// One rows element: the note on the two languages, the German title and agreement, the English title and
// agreement. Paragraphs are line feeds inside the quoted texts; a line must not begin with "#".
const char kAgreement[] = R"eula(\R
\T"This agreement is given in German and in English. The English translation is provided for your convenience only; where the two versions differ, the German version is binding.
Diese Vereinbarung ist in deutscher und englischer Sprache abgefasst. Verbindlich ist allein die deutsche Fassung.
"\n
\
\H\T"Endbenutzer-Lizenzvertrag (EULA) für Altivue
"\n\n
\
\T"1. Gegenstand
Diese Vereinbarung regelt die Nutzung der Software Altivue (im Folgenden »die Software«) von TarvekAero (im Folgenden »der Hersteller«) einschließlich der Hilfeseiten und der Luftfahrt-, Gelände-, Hindernis- und Kartendaten, die mit der Software bezogen werden. Die Software zeigt Fluginstrumente, eine bewegte Karte, eine Geländeansicht und Flugverfahren auf einem Tablet oder Computer an.

2. Keine zugelassene Ausrüstung
Die Software ist weder als Luftfahrtgerät noch als Flug- oder Navigationsinstrument zugelassen oder zertifiziert. Sie ist ausschließlich eine zusätzliche Orientierungshilfe. Sie ersetzt keine vorgeschriebenen oder zugelassenen Instrumente des Luftfahrzeugs, keine amtlichen Luftfahrtkarten und Veröffentlichungen, keine ordnungsgemäße Flugvorbereitung und keine Anweisungen der Flugverkehrskontrolle. Die Software darf nie die einzige oder vorrangige Grundlage für Navigation, Fluglage, Höhe, Geschwindigkeit, Abstand zu Gelände und Hindernissen oder das Einhalten von Lufträumen sein.

3. Daten und Anzeigen
Luftfahrtdaten, Geländehöhen, Hindernisse, Lufträume und Hintergrundkarten können unvollständig, ungenau oder veraltet sein. Kurzfristige Änderungen wie NOTAM sind nicht enthalten. Die Geländedarstellung dient nicht dazu, Bodenberührung zu vermeiden. Berechnete Werte wie Kurse, Entfernungen, Gleitwerte und Ankunftshöhen sind Näherungen; Hinweise und Warnungen können falsch sein oder ausbleiben.

4. Sensoren und Gerät
Die Anzeigen beruhen auf den Sensoren des Geräts oder auf externen Quellen, die der Benutzer auswählt. Satellitenpositionen können ungenau sein oder ausfallen. Fluglage, Kurs und Drehrate, die aus den Beschleunigungs-, Dreh- und Magnetfeldsensoren eines Tablets berechnet werden, können vor allem im Kurvenflug, bei Turbulenz und in der Nähe von Metall oder elektrischen Geräten erheblich von den wahren Werten abweichen. Das Gerät kann durch einen leeren Akku, Überhitzung, Sonneneinstrahlung oder Störungen jederzeit ausfallen.

5. Pflichten des Benutzers
Für die sichere Durchführung des Fluges ist allein der verantwortliche Luftfahrzeugführer verantwortlich. Der Benutzer prüft vor jedem Flug die Aktualität der Daten und die Einstellungen der Software. Er befestigt das Gerät sicher, so dass es weder die Sicht noch die Bedienung des Luftfahrzeugs behindert, bedient die Software nicht in kritischen Flugphasen und beachtet die Vorschriften für tragbare elektronische Geräte an Bord. Die Luftraumbeobachtung hat stets Vorrang.

6. Nutzungsrecht
Der Hersteller räumt dem Benutzer das einfache, nicht übertragbare Recht ein, die Software und die bezogenen Daten für eigene Zwecke auf eigenen Geräten zu nutzen. Die Daten dürfen nicht weitergegeben und nicht außerhalb der Software verwertet werden, soweit das Gesetz dies nicht ausdrücklich erlaubt.

7. Gewährleistung
Die Software und die Daten werden so überlassen, wie sie sind. Soweit das Gesetz es zulässt, übernimmt der Hersteller keine Gewähr dafür, dass sie fehlerfrei, vollständig, aktuell oder jederzeit verfügbar sind oder sich für einen bestimmten Zweck eignen. Gesetzliche Rechte von Verbrauchern bleiben unberührt.

8. Haftung
Der Hersteller haftet unbeschränkt bei Vorsatz und grober Fahrlässigkeit, bei Verletzung von Leben, Körper oder Gesundheit und nach dem Produkthaftungsgesetz. Bei leicht fahrlässiger Verletzung einer wesentlichen Vertragspflicht ist die Haftung auf den vorhersehbaren, vertragstypischen Schaden begrenzt. Im Übrigen ist die Haftung für leichte Fahrlässigkeit ausgeschlossen.

9. Verbindungen und gespeicherte Daten
Die Software stellt Netzwerkverbindungen nur für Funktionen her, die der Benutzer aufruft oder einrichtet, etwa die Aktualisierung der Daten oder die Weiterleitung von Sensordaten an selbst gewählte Ziele. Einstellungen und Aufzeichnungen bleiben auf dem Gerät des Benutzers.

10. Schlussbestimmungen
Es gilt das Recht der Bundesrepublik Deutschland unter Ausschluss des UN-Kaufrechts; zwingende Verbraucherschutzvorschriften des Staates, in dem der Benutzer seinen gewöhnlichen Aufenthalt hat, bleiben unberührt. Ist eine Bestimmung dieser Vereinbarung unwirksam, bleiben die übrigen Bestimmungen wirksam.

11. Zustimmung
Mit einem Druck auf \"Agree\" erklärt der Benutzer, diese Vereinbarung gelesen zu haben und ihr zuzustimmen. Wer nicht zustimmt, darf die Software nicht benutzen und beendet sie.
"\n
\
\H\T"End User License Agreement (EULA) for Altivue
"\n\n
\
\T"1. Subject
This agreement governs the use of the software Altivue (the \"Software\") by TarvekAero (the \"Maker\"), including its help pages and the aeronautical, terrain, obstacle and map data obtained with the Software. The Software shows flight instruments, a moving map, a terrain view and flight procedures on a tablet or computer.

2. Not certified equipment
The Software is neither approved nor certified as aviation equipment, nor as a flight or navigation instrument. It is a supplementary aid to orientation only. It does not replace the required or certified instruments of the aircraft, official aeronautical charts and publications, proper flight planning or the instructions of air traffic control. The Software must never be the only or the primary reference for navigation, attitude, altitude, speed, clearance from terrain and obstacles, or keeping clear of airspace.

3. Data and indications
Aeronautical data, terrain elevations, obstacles, airspaces and background maps may be incomplete, inaccurate or out of date. Short-term changes such as NOTAMs are not included. The terrain display is not meant for avoiding terrain. Computed values such as courses, distances, glide figures and arrival heights are approximations; notices and warnings may be wrong or may not be given at all.

4. Sensors and device
The indications rely on the sensors of the device or on external sources chosen by the user. Satellite positions may be inaccurate or lost. Attitude, heading and turn rate computed from the acceleration, rotation and magnetic field sensors of a tablet may differ considerably from the true values, above all in turns, in turbulence and near metal or electrical equipment. The device may fail at any time through an empty battery, overheating, sunlight or interference.

5. Duties of the user
The pilot in command alone is responsible for the safe conduct of the flight. Before every flight the user checks that the data are current and that the Software is set up correctly. The user mounts the device securely so that it hinders neither the view nor the controls of the aircraft, does not operate the Software during critical phases of flight and observes the rules for portable electronic devices on board. Looking out for traffic always comes first.

6. Licence
The Maker grants the user a simple, non-transferable right to use the Software and the data obtained with it for the user's own purposes on the user's own devices. The data may not be passed on or used outside the Software unless the law expressly permits it.

7. Warranty
The Software and the data are provided as they are. As far as the law allows, the Maker gives no warranty that they are free of errors, complete, current or available at all times, or that they suit a particular purpose. The statutory rights of consumers remain unaffected.

8. Liability
The Maker is liable without limitation for intent and gross negligence, for injury to life, body or health and under the Product Liability Act. For a slightly negligent breach of an essential contractual duty, liability is limited to the foreseeable damage typical of the contract. Any further liability for slight negligence is excluded.

9. Connections and stored data
The Software opens network connections only for functions that the user calls or sets up, such as updating the data or forwarding sensor data to destinations of the user's choice. Settings and recordings stay on the user's device.

10. Final provisions
The law of the Federal Republic of Germany applies, excluding the UN Convention on Contracts for the International Sale of Goods; mandatory consumer protection rules of the country in which the user usually lives remain unaffected. Should a provision of this agreement be invalid, the other provisions remain valid.

11. Acceptance
By pressing \"Agree\" the user declares to have read this agreement and to accept it. Whoever does not accept it may not use the Software and closes it.
"\n
\n
)eula";

// The product, its slogan, maker and year, and the warning that it is no certified instrument.
const char kAbout[] = R"about(\R
\H\T"Altivue 2.4"\n\n
\
\S0\0\0\0\1\\T"
Your flight instruments and moving map, wherever you fly.
TarvekAero, © 2024
"\n\n
\
\S0\190\0\0\1\\T"Altivue is not certified. It is a backup aid to navigation only and never replaces the certified instruments of the aircraft, official charts or proper flight planning.
"\n\n
\n
)about";

}  // namespace

// Returns a view of the built-in array without copying or allocating. The array has static
// storage, so the view stays valid while the program runs and callers need not keep or free
// anything. The text is a raw string: backslashes reach the hypertext markup as written, and
// \"Agree\" keeps both its backslashes and its quotes. Only the sequence of a closing parenthesis,
// the word eula and a quote ends the literal, so parentheses inside the paragraphs do no harm.
std::string_view getAgreementText() {
    // sizeof counts the zero byte that ends the literal, and the subtraction keeps it out of the
    // view: an array holding "abc" has size 4 and gives a length of 3. This works only while
    // kAgreement is declared as an array; as a pointer, sizeof would give the pointer's size, and
    // the view would hold 7 characters on a 64-bit system. The length counts bytes, which equals
    // characters as long as the file stays Latin-1; saved as UTF-8, a letter such as ü would take
    // two bytes and be shown as two characters.
    return {kAgreement, sizeof(kAgreement) - 1};
}

// Returns a view of static storage like getAgreementText(), with the same lifetime. The version in
// this text is written out by hand, while the dialog's caption builds its own from kVersionMajor
// and kVersionMinor, so a new version number has to be entered in both places to keep the two in
// step.
std::string_view getAboutText() {
    // The size is known at compile time, so no search for the end of the text is needed, and the
    // closing zero byte is left out as above. The line feed before the closing delimiter belongs
    // to the text and is counted.
    return {kAbout, sizeof(kAbout) - 1};
}

}  // namespace altivue
