// The searchable menu of places and actions, opened with Ctrl+K.
import { useMemo, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { ModalFrame } from "../components/ModalFrame";
import { commandItems, type CommandContext, type CommandItem } from "./commandItems";
import { groupCommands, rankCommands } from "./commandRanking";
import "./commandMenu.css";

interface CommandMenuProps {
  context: CommandContext;
  onClose: () => void;
}

function MenuList({
  items,
  selected,
  onRun,
}: {
  items: CommandItem[];
  selected: number;
  onRun: (item: CommandItem) => void;
}) {
  const { t } = useTranslation();
  let index = -1;
  return (
    <div
      className="command-menu__list"
      role="listbox"
      aria-label={t("commandMenu.title", { defaultValue: "Command menu" })}
      tabIndex={0}
    >
      {groupCommands(items).map(({ group, items: rows }) => (
        <div key={group} role="group" aria-label={group}>
          <p className="command-menu__group">{group}</p>
          {rows.map((item) => {
            index++;
            return (
              <div
                key={item.id}
                role="option"
                aria-selected={index === selected}
                className="command-menu__item"
                onClick={() => onRun(item)}
              >
                <span>{item.title}</span>
                {item.subtitle && <span className="command-menu__subtitle">{item.subtitle}</span>}
                {item.shortcut && (
                  <span className="command-menu__keys">
                    {item.shortcut.map((key) => (
                      <kbd key={key}>{key}</kbd>
                    ))}
                  </span>
                )}
              </div>
            );
          })}
        </div>
      ))}
    </div>
  );
}

export function CommandMenu({ context, onClose }: CommandMenuProps) {
  const { t } = useTranslation();
  const [query, setQuery] = useState("");
  const [selected, setSelected] = useState(0);
  const items = useMemo(() => commandItems(context), [context]);
  // Grouping reorders the ranked list; selection follows what is shown.
  const shown = useMemo(() => groupCommands(rankCommands(items, query)).flatMap((g) => g.items), [items, query]);

  const run = (item: CommandItem) => {
    onClose();
    item.run();
  };
  const onKey = (event: KeyboardEvent) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      const step = event.key === "ArrowDown" ? 1 : -1;
      setSelected((at) => (shown.length ? (at + step + shown.length) % shown.length : 0));
      return true;
    }
    if (event.key !== "Enter") return false;
    event.preventDefault();
    if (shown[selected]) run(shown[selected]);
    return true;
  };

  return (
    <ModalFrame
      label={t("commandMenu.title", { defaultValue: "Command menu" })}
      className="command-menu"
      initialFocus="input"
      onEscape={onClose}
      onKey={onKey}
      onBackdrop={onClose}
    >
      <input
        className="command-menu__search"
        value={query}
        placeholder={t("commandMenu.placeholder", { defaultValue: "Search places and actions…" })}
        aria-label={t("commandMenu.placeholder", { defaultValue: "Search places and actions…" })}
        onChange={(event) => {
          setQuery(event.target.value);
          setSelected(0);
        }}
      />
      {shown.length === 0 ? (
        <p className="command-menu__empty">{t("commandMenu.noResults", { defaultValue: "No results found." })}</p>
      ) : (
        <MenuList items={shown} selected={selected} onRun={run} />
      )}
    </ModalFrame>
  );
}
