/*
 * Turns a language tag into the tray's menu texts from a table compiled into the program. The
 * caller's tag is tried as it stands, then cut at its first separator, and English answers when
 * neither finds a row. The table is built once and then just read, and callers receive their own
 * copy of a row, so nothing they do to it can change the shared texts.
 */
#include "tray/tray_i18n.h"

#include <map>
#include <stdexcept>

namespace wim_dax::tray {
namespace {

using LabelTable = std::map<std::string, TrayLabels, std::less<>>;

// The table is a function-local static: the first call builds it, C++ makes that initialization
// safe across threads, and the returned reference stays valid until the program exits.
const LabelTable& tray_labels_table() {
    // Rows fill `TrayLabels` by position, in its member order: cancel, copy_last_transcript,
    // dictate, listen, quit, refine, settings, speak_selected, start_recording. Since all members
    // are strings, two swapped texts still compile and just appear on the wrong menu items.
    static const LabelTable table = {
        {"ar",
         {"إلغاء", "نسخ النص الأخير", "إملاء", "استمع", "استقال", "صقل", "الإعدادات",
          "التحدث المحدد", "ابدأ التسجيل"}},
        {"cs",
         {"Zrušit", "Kopírovat poslední přepis", "diktovat", "Poslouchejte", "Konec", "Upřesnit",
          "Nastavení", "Mluvte vybrané", "Spusťte nahrávání"}},
        {"de",
         {"Abbrechen", "Letztes Transkript kopieren", "Diktieren", "Hören Sie", "Hör auf",
          "Verfeinern", "Einstellungen", "Ausgewählte Sprache sprechen",
          "Starten Sie die Aufnahme"}},
        {"en",
         {"Cancel", "Copy Last Transcript", "Dictate", "Listen", "Quit", "Refine", "Settings",
          "Speak Selected", "Start Recording"}},
        {"es",
         {"Cancelar", "Copiar la última transcripción", "Dictar", "Escuchar", "dejar de fumar",
          "Refinar", "Configuración", "Habla seleccionado", "Iniciar grabación"}},
        {"fr",
         {"Annuler", "Copier le dernier relevé de notes", "Dicter", "Ecoute", "Quitter", "Affiner",
          "Paramètres", "Parler la sélection", "Commencer l'enregistrement"}},
        {"it",
         {"Annulla", "Copia l'ultima trascrizione", "Dettare", "Ascolta", "Esci", "Perfeziona",
          "Impostazioni", "Parla selezionato", "Inizia a registrare"}},
        {"ja",
         {"キャンセル", "最後のトランスクリプトをコピー", "口述する", "聞いてください", "やめる",
          "絞り込む", "設定", "選択したものを読み上げる", "録音を開始する"}},
        {"ko",
         {"취소", "마지막 성적표 복사", "받아쓰기", "들어봐", "종료", "구체화", "설정",
          "선택한 내용 말하기", "녹음 시작"}},
        {"pl",
         {"Anuluj", "Skopiuj ostatnią transkrypcję", "Dyktuj", "Słuchaj", "Przestań", "Udoskonalaj",
          "Ustawienia", "Mów wybrane", "Rozpocznij nagrywanie"}},
        {"pt",
         {"Cancelar", "Copiar a última transcrição", "Ditar", "Ouça", "Sair", "Refinar",
          "Configurações", "Falar selecionado", "Comece a gravar"}},
        {"ru",
         {"Отмена", "Копировать последнюю стенограмму", "Диктовать", "Слушай", "Выйти", "Уточнить",
          "Настройки", "Озвучить выбранное", "Начать запись"}},
        {"tr",
         {"İptal", "Son Transkripti Kopyala", "Dikte et", "Dinle", "Çık", "Hassaslaştır", "Ayarlar",
          "Seçileni Konuş", "Kaydı Başlat"}},
        {"uk",
         {"Скасувати", "Копіювати останню транскрипцію", "Диктуйте", "Слухай", "Вийти", "Уточніть",
          "Налаштування", "Говоріть вибране", "Почати запис"}},
        {"vi",
         {"Hủy bỏ", "Sao chép bản ghi cuối cùng", "Ra lệnh", "Nghe", "Thoát", "Tinh chỉnh",
          "Cài đặt", "Nói đã chọn", "Bắt đầu ghi"}},
        {"zh",
         {"取消", "复制最后的成绩单", "口授", "听", "戒烟", "精炼", "设置", "说出所选内容",
          "开始录音"}},
        {"zh-TW",
         {"取消", "複製最後的成績單", "口授", "聽", "戒菸", "精煉", "設定", "說出所選內容",
          "開始錄音"}},
    };
    return table;
}

}  // namespace

TrayLabels tray_menu_labels(std::string_view language) {
    const LabelTable& table = tray_labels_table();
    // The `std::less<>` comparator lets `find` take the view without building a string. Matching
    // is by bytes and case: "zh-TW" finds its own row, while "zh-tw" misses here and ends at "zh".
    if (const auto exact = table.find(language); exact != table.end()) {
        return exact->second;
    }
    // "de_AT" becomes "de". Without a separator `find_first_of` gives npos, `substr` keeps the
    // whole tag and the second lookup misses like the first. An empty tag also goes on to English.
    const std::string_view prefix = language.substr(0, language.find_first_of("_-"));
    if (const auto base = table.find(prefix); base != table.end()) {
        return base->second;
    }
    const auto english = table.find("en");
    if (english == table.end()) {
        throw std::logic_error("English translations must exist");
    }
    return english->second;
}

}  // namespace wim_dax::tray
