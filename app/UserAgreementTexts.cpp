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
\H\T"Endbenutzer-Lizenzvertrag (EULA) f\374r Altivue
"\n\n
\
\T"1. Gegenstand
Diese Vereinbarung regelt die Nutzung der Software Altivue (im Folgenden \273die Software\253) von TarvekAero (im Folgenden \273der Hersteller\253) einschlie\337lich der Hilfeseiten und der Luftfahrt-, Gel\344nde-, Hindernis- und Kartendaten, die mit der Software bezogen werden. Die Software zeigt Fluginstrumente, eine bewegte Karte, eine Gel\344ndeansicht und Flugverfahren auf einem Tablet oder Computer an.

2. Keine zugelassene Ausr\374stung
Die Software ist weder als Luftfahrtger\344t noch als Flug- oder Navigationsinstrument zugelassen oder zertifiziert. Sie ist ausschlie\337lich eine zus\344tzliche Orientierungshilfe. Sie ersetzt keine vorgeschriebenen oder zugelassenen Instrumente des Luftfahrzeugs, keine amtlichen Luftfahrtkarten und Ver\366ffentlichungen, keine ordnungsgem\344\337e Flugvorbereitung und keine Anweisungen der Flugverkehrskontrolle. Die Software darf nie die einzige oder vorrangige Grundlage f\374r Navigation, Fluglage, H\366he, Geschwindigkeit, Abstand zu Gel\344nde und Hindernissen oder das Einhalten von Luftr\344umen sein.

3. Daten und Anzeigen
Luftfahrtdaten, Gel\344ndeh\366hen, Hindernisse, Luftr\344ume und Hintergrundkarten k\366nnen unvollst\344ndig, ungenau oder veraltet sein. Kurzfristige \304nderungen wie NOTAM sind nicht enthalten. Die Gel\344ndedarstellung dient nicht dazu, Bodenber\374hrung zu vermeiden. Berechnete Werte wie Kurse, Entfernungen, Gleitwerte und Ankunftsh\366hen sind N\344herungen; Hinweise und Warnungen k\366nnen falsch sein oder ausbleiben.

4. Sensoren und Ger\344t
Die Anzeigen beruhen auf den Sensoren des Ger\344ts oder auf externen Quellen, die der Benutzer ausw\344hlt. Satellitenpositionen k\366nnen ungenau sein oder ausfallen. Fluglage, Kurs und Drehrate, die aus den Beschleunigungs-, Dreh- und Magnetfeldsensoren eines Tablets berechnet werden, k\366nnen vor allem im Kurvenflug, bei Turbulenz und in der N\344he von Metall oder elektrischen Ger\344ten erheblich von den wahren Werten abweichen. Das Ger\344t kann durch einen leeren Akku, \334berhitzung, Sonneneinstrahlung oder St\366rungen jederzeit ausfallen.

5. Pflichten des Benutzers
F\374r die sichere Durchf\374hrung des Fluges ist allein der verantwortliche Luftfahrzeugf\374hrer verantwortlich. Der Benutzer pr\374ft vor jedem Flug die Aktualit\344t der Daten und die Einstellungen der Software. Er befestigt das Ger\344t sicher, so dass es weder die Sicht noch die Bedienung des Luftfahrzeugs behindert, bedient die Software nicht in kritischen Flugphasen und beachtet die Vorschriften f\374r tragbare elektronische Ger\344te an Bord. Die Luftraumbeobachtung hat stets Vorrang.

6. Nutzungsrecht
Der Hersteller r\344umt dem Benutzer das einfache, nicht \374bertragbare Recht ein, die Software und die bezogenen Daten f\374r eigene Zwecke auf eigenen Ger\344ten zu nutzen. Die Daten d\374rfen nicht weitergegeben und nicht au\337erhalb der Software verwertet werden, soweit das Gesetz dies nicht ausdr\374cklich erlaubt.

7. Gew\344hrleistung
Die Software und die Daten werden so \374berlassen, wie sie sind. Soweit das Gesetz es zul\344sst, \374bernimmt der Hersteller keine Gew\344hr daf\374r, dass sie fehlerfrei, vollst\344ndig, aktuell oder jederzeit verf\374gbar sind oder sich f\374r einen bestimmten Zweck eignen. Gesetzliche Rechte von Verbrauchern bleiben unber\374hrt.

8. Haftung
Der Hersteller haftet unbeschr\344nkt bei Vorsatz und grober Fahrl\344ssigkeit, bei Verletzung von Leben, K\366rper oder Gesundheit und nach dem Produkthaftungsgesetz. Bei leicht fahrl\344ssiger Verletzung einer wesentlichen Vertragspflicht ist die Haftung auf den vorhersehbaren, vertragstypischen Schaden begrenzt. Im \334brigen ist die Haftung f\374r leichte Fahrl\344ssigkeit ausgeschlossen.

9. Verbindungen und gespeicherte Daten
Die Software stellt Netzwerkverbindungen nur f\374r Funktionen her, die der Benutzer aufruft oder einrichtet, etwa die Aktualisierung der Daten oder die Weiterleitung von Sensordaten an selbst gew\344hlte Ziele. Einstellungen und Aufzeichnungen bleiben auf dem Ger\344t des Benutzers.

10. Schlussbestimmungen
Es gilt das Recht der Bundesrepublik Deutschland unter Ausschluss des UN-Kaufrechts; zwingende Verbraucherschutzvorschriften des Staates, in dem der Benutzer seinen gew\366hnlichen Aufenthalt hat, bleiben unber\374hrt. Ist eine Bestimmung dieser Vereinbarung unwirksam, bleiben die \374brigen Bestimmungen wirksam.

11. Zustimmung
Mit einem Druck auf \"Agree\" erkl\344rt der Benutzer, diese Vereinbarung gelesen zu haben und ihr zuzustimmen. Wer nicht zustimmt, darf die Software nicht benutzen und beendet sie.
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
TarvekAero, \251 2024
"\n\n
\
\S0\190\0\0\1\\T"Altivue is not certified. It is a backup aid to navigation only and never replaces the certified instruments of the aircraft, official charts or proper flight planning.
"\n\n
\n
)about";

}  // namespace

std::string_view getAgreementText() {
    return {kAgreement, sizeof(kAgreement) - 1};
}

std::string_view getAboutText() {
    return {kAbout, sizeof(kAbout) - 1};
}

}  // namespace altivue
