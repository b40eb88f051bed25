/*
 * Holds the fixed data from which the main window's menus, tool bar and enabling rules are built.
 * Object names are the links: a menu item names its tool button, the tool-bar order refers to
 * those button names, and the state rows use item and button names alike. The lookups work on
 * these tables, turning a button into its menu item and one command set into a list of on and off
 * changes. The tables are created on first use and kept for the life of the program, so callers
 * may hold the returned references.
 */
#include "app/CommandTable.h"

// An entry named "-" is a separator and leaves its other texts empty. Other item names are also
// the keys under which the main window stores the action and looks up its route, so renaming an
// item means renaming it in the routes and in Rows too. Fields are positional: name, caption,
// hint, shortcut, button, button hint, checkable.
const std::vector<TMenuSpec>& MenuTable()
{
    // Built once, on the first call. The texts are literals, so the pointers stay valid as long as
    // the program runs.
    static const std::vector<TMenuSpec> menus = {
        {"Fichier1",
         "&Fichier",
         4,
         {
             {"Nouveau1", "&Nouveau", "Nouveu compte utilisateur", "", "SpeedButton1", "Nouveau", false},
             {"OpenItem", "&Ouvrir...", "Ouvrir un fichier", "", "OpenBtn", "Ouvrir", false},
             {"SaveItem", "&Enregistrer", "Enregistrer le fichier en cours", "Ctrl+S", "SaveBtn", "Enregistrer", false},
             {"Enregistrersous1", "Enregistrer &sous...", "enregistrer sous un autre nom", "", "", "", false},
             {"-", "", "", "", "", "", false},
             {"Importer1", "I&mporter...", "Impoter mail", "", "", "", false},
             {"Exporter1", "E&xporter...", "Exporter mail", "", "", "", false},
             {"-", "", "", "", "", "", false},
             {"Configurerlimprimante1", "&Configurer l'imprimante...", "Configurer l'imprimante", "", "", "", false},
             {"Imprimer1", "&Imprimer", "Imprimer le mail", "", "", "", false},
             {"-", "", "", "", "", "", false},
             {"ExitItem", "&Quitter", "Quitter l'application", "Alt+X", "", "", false},
         }},
        {"Ediiton1",
         "&Ediiton",
         5,
         {
             {"Copier1", "C&opier", "Copier dans le presse papiers", "", "SpeedButton2", "Copier", false},
             {"Coller1", "Co&ller", "Coller depuis le presse papiers", "", "SpeedButton3", "Coller", false},
             {"-", "", "", "", "", "", false},
             {"Rtablir1", "&Rétablir", "Rétablir message", "", "", "", false},
             {"Suprimer1", "&Suprimer", "Supprime message", "", "SpeedButton12", "Supprimer", false},
             {"Marquernonlu1", "Marquer &non lu", "Marquer le message comme non lu", "", "", "", false},
             {"Slectionnertout1", "&Tout sélectionner", "Tout séléctionner", "", "", "", false},
             {"Vidercorbeille1", "&Vider la corbeille", "Vider la corbeille", "", "", "", false},
             {"-", "", "", "", "", "", false},
             {"Importertexte1", "&Importer fichier texte", "Impoter texte", "", "", "", false},
             {"Smileys1", "S&mileys", "Insérer des smileys", "", "", "", false},
             {"-", "", "", "", "", "", false},
             {"Rechercher1", "&Rechercher...", "Chercher un mail", "", "SpeedButton4", "Chercher", false},
             {"Continuer1", "&Continuer", "Continuer la recherche", "F3", "", "", false},
         }},
        {"Messages1",
         "&Messages",
         6,
         {
             {"Transfrermessages1", "Re&lever le courrier", "Relever le courrier depuis le serveur", "",
              "SpeedButton15", "Relever le courrier", false},
             {"Nouveaumessage1", "&Nouveau message", "Nouveau message", "", "SpeedButton8", "Nouveau messages", false},
             {"Rpondre1", "&Répondre", "Répondre au message", "", "SpeedButton9", "Répondre", false},
             {"Accuserrception1", "A&ccuser réception", "Envoyer un accusé de réception", "", "SpeedButton18",
              "Accuser réception", false},
             {"Messageenattente1", "Message en a&ttente", "Envoyer message en attente", "", "", "", false},
             {"Envoyer1", "&Envoyer", "Enoyer le message", "", "SpeedButton13", "Envoyer", false},
             {"Annuler1", "&Annuler", "Annuler l'opération", "", "SpeedButton14", "Stop", false},
             {"-", "", "", "", "", "", false},
             {"suivant1", "&Suivant", "Message suivant", "", "SpeedButton11", "Message suivant", false},
             {"Prcdent1", "&Précédent", "Message précédent", "", "SpeedButton10", "Message précédent", false},
             {"-", "", "", "", "", "", false},
             {"Messagesreus1", "Mess&ages reçus", "Messages reçus", "", "SpeedButton5", "Messages reçus", true},
             {"Messagesenviys1", "&Messages envoyés", "Messages envoyés", "", "SpeedButton6", "Messages envoyés", true},
             {"Corbeille1", "Messages s&upprimés", "Corbeille", "", "SpeedButton7", "Messages supprimés", true},
         }},
        {"Outils1",
         "&Outils",
         7,
         {
             {"Interrogerserveur1", "&Interroger le serveur", "Interroger à distance", "", "", "", false},
             {"Purgerleserveur1", "Purger le &serveur", "Effacer tous les messages en attente", "", "", "", false},
             {"-", "", "", "", "", "", false},
             {"Paramtres1", "&Paramètres utilisateur...", "Paramètres utilisateur", "", "", "", false},
             {"Options2", "&Options...", "Options email", "", "", "", false},
             {"LirefichierATT1", "Lire fichier &ATT", "Lire fichier attaché", "", "", "", false},
             {"-", "", "", "", "", "", false},
             {"Nettoyerlesbaliseshtml1", "&Nettoyer les balises html", "convertit en texte pur", "", "", "", true},
             {"Ouvrirautomatiquement1", "&Ouvrir automatiquement", "", "", "", "", true},
         }},
        {"Rpertoire1",
         "&Répertoire",
         8,
         {
             {"Ajouteruneadresse1", "&Ajouter l'adresse", "Ajouter l'adresse au répertoire", "", "SpeedButton16",
              "Ajouter adresse", false},
             {"Modifierlesadresses1", "&Modifier les adresses", "Modifier le répertoire", "", "SpeedButton17",
              "Répertoire", false},
             {"LireVcard1", "&Lire Vcard", "Lire une carte de visite", "", "", "", false},
         }},
        {"Utilitaires1",
         "&Utilitaires",
         9,
         {
             {"Horloge1", "&Horloge", "Horloge", "", "", "", false},
             {"Calendrier1", "&Calendrier", "Calendrier", "", "", "", false},
             {"Calculatrice1", "C&alculatrice", "Calculatrice", "", "", "", false},
             {"Blocnotes1", "&Bloc-notes", "Bloc notes", "", "", "", false},
         }},
        {"Aide1",
         "&Aide",
         10,
         {
             {"Index1", "&Index", "Sommaire de l'aide", "", "", "", false},
             {"Rechercher2", "&Rechercher...", "Recherche dans l'aide", "", "", "", false},
             {"Utiliserlaide1", "&Utiliser l'aide", "Comment utilser l'aide", "", "", "", false},
             {"-", "", "", "", "", "", false},
             {"About1", "&A propos", "Informations sur le programme, la version", "", "", "", false},
         }},
    };
    return menus;
}

// Each name other than "|" has to appear as a Button in MenuTable, since the tool bar takes both
// its hint and its command from there. A name without such an item would get an empty hint and an
// empty command name. Reordering this list moves buttons only; the states in Rows go by name.
const std::vector<std::string>& ToolBarOrder()
{
    static const std::vector<std::string> order = {
        "SpeedButton1",
        "OpenBtn",
        "SaveBtn",
        "|",
        "SpeedButton2",
        "SpeedButton3",
        "SpeedButton12",
        "SpeedButton4",
        "|",
        "SpeedButton5",
        "SpeedButton6",
        "SpeedButton7",
        "SpeedButton10",
        "SpeedButton11",
        "|",
        "SpeedButton15",
        "SpeedButton8",
        "SpeedButton9",
        "SpeedButton18",
        "SpeedButton13",
        "SpeedButton14",
        "|",
        "SpeedButton16",
        "SpeedButton17",
    };
    return order;
}

// Scans the menus in table order and returns the first match, so a button should belong to one
// item only. "SpeedButton12", for example, gives "Suprimer1".
std::string ItemOfButton(const std::string& Button)
{
    // Items without a tool button have an empty Button and are skipped, so an empty argument gives
    // an empty result instead of the first such item.
    for (const auto& menu : MenuTable())
        for (const auto& item : menu.Items)
            if (*item.Button && Button == item.Button)
                return item.Name;
    return {};
}

namespace {

// One row of the availability table: start state, then Valide, Valide2,
// Invalide2, Valide3, Invalide3 as '1' (on), '0' (off) or '.' (unchanged).
struct TRow {
    const char* Name;
    // Six characters are needed, one for the start state and one per command set: position 0 is
    // the start, position set + 1 belongs to that set in TCommandSet order.
    const char* States;
};

// A command with no row here, such as ExitItem, is left out of the start states and the sets and
// keeps the state Qt gave it. An item and its button need a row each: Modifierlesadresses1 has
// none, while its button SpeedButton17 starts off and is turned on by Valide. Importer1 with
// "110101" starts on, stays on with Valide, goes off with Valide2, on with Invalide2, off with
// Valide3 and on with Invalide3.
constexpr TRow Rows[] = {
    {"Nouveau1", "11...."},
    {"SpeedButton1", "11...."},
    {"OpenItem", "1....."},
    {"OpenBtn", "1....."},
    {"SaveItem", "01...."},
    {"SaveBtn", "01...."},
    {"Enregistrersous1", "01...."},
    {"Importer1", "110101"},
    {"Exporter1", "01..01"},
    {"Imprimer1", "0.10.."},
    {"Copier1", "0...10"},
    {"SpeedButton2", "0...10"},
    {"Coller1", "0...10"},
    {"SpeedButton3", "0...10"},
    {"Rtablir1", "0....0"},
    {"Suprimer1", "011101"},
    {"SpeedButton12", "010101"},
    {"Marquernonlu1", "0101.."},
    {"Slectionnertout1", "010101"},
    {"Vidercorbeille1", "010.01"},
    {"Importertexte1", "0...10"},
    {"Smileys1", "0...10"},
    {"Rechercher1", "010101"},
    {"SpeedButton4", "010101"},
    {"Continuer1", "010101"},
    {"Transfrermessages1", "01...."},
    {"SpeedButton15", "01...."},
    {"Nouveaumessage1", "01...."},
    {"SpeedButton8", "01...."},
    {"Rpondre1", "01..01"},
    {"SpeedButton9", "01...1"},
    {"Accuserrception1", "01..01"},
    {"SpeedButton18", "01..01"},
    {"Messageenattente1", "01...."},
    {"Envoyer1", "0...10"},
    {"SpeedButton13", "0...10"},
    {"Annuler1", "0...10"},
    {"SpeedButton14", "0...10"},
    {"suivant1", "0.10.."},
    {"SpeedButton11", "0.10.."},
    {"Prcdent1", "0.10.."},
    {"SpeedButton10", "0.10.."},
    {"Messagesreus1", "01...."},
    {"SpeedButton5", "01...."},
    {"Messagesenviys1", "01...."},
    {"SpeedButton6", "01...."},
    {"Corbeille1", "01...."},
    {"SpeedButton7", "01...."},
    {"Interrogerserveur1", "01...."},
    {"Purgerleserveur1", "01...."},
    {"Paramtres1", "01...."},
    {"Ajouteruneadresse1", "0.10.."},
    {"SpeedButton16", "0.10.."},
    {"SpeedButton17", "01...."},
};

// A character other than '1' or '0' counts as unchanged, so '.' needs no case of its own.
TSwitch SwitchOf(char c) { return c == '1' ? TSwitch::On : c == '0' ? TSwitch::Off : TSwitch::Keep; }

} // namespace

// Decodes Rows on the first call and returns the same vector afterwards, in row order.
const std::vector<TCommandState>& CommandStates()
{
    static const std::vector<TCommandState> states = [] {
        std::vector<TCommandState> out;
        for (const auto& row : Rows) {
            // The empty braces set the switches to Keep, the enumerator with value zero, until the
            // loop fills them in.
            TCommandState state{row.Name, row.States[0] == '1', {}};
            // The + 1 steps over the start state. For SaveItem, "01....", Start is false,
            // Sets[csValide] becomes On and the other four stay Keep.
            for (int set = 0; set < csSetCount; ++set)
                state.Sets[set] = SwitchOf(row.States[set + 1]);
            out.push_back(state);
        }
        return out;
    }();
    return states;
}

// Commands the set leaves alone are omitted, so applying the result keeps their present state. Set
// must be below csSetCount, as it indexes Sets directly. With csInvalide3, Copier1 ("0...10")
// gives {"Copier1", false}, while SaveItem ("01....") gives nothing.
std::vector<std::pair<std::string, bool>> CommandSetChanges(TCommandSet Set)
{
    std::vector<std::pair<std::string, bool>> changes;
    for (const auto& state : CommandStates())
        if (state.Sets[Set] != TSwitch::Keep)
            changes.emplace_back(state.Name, state.Sets[Set] == TSwitch::On);
    return changes;
}
