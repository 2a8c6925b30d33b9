// A search field of the listen dialogs: Escape clears a query before it closes the dialog.
interface SearchFieldProps {
  id: string;
  label: string;
  placeholder: string;
  clearLabel: string;
  value: string;
  onChange: (value: string) => void;
}

export function SearchField({ id, label, placeholder, clearLabel, value, onChange }: SearchFieldProps) {
  return (
    <span className="listen-search">
      <input
        id={id}
        type="search"
        aria-label={label}
        placeholder={placeholder}
        value={value}
        onChange={(event) => onChange(event.target.value)}
        onKeyDown={(event) => {
          if (event.key !== "Escape" || !value) return;
          event.stopPropagation();
          onChange("");
        }}
      />
      {value && (
        <button type="button" aria-label={clearLabel} onClick={() => onChange("")}>
          ×
        </button>
      )}
    </span>
  );
}
