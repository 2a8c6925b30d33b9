import { useEffect, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import "./components.css";

interface SliderRowProps {
  value: number;
  onChange: (value: number) => void;
  min: number;
  max: number;
  step?: number;
  label: string;
  description?: ReactNode;
  showValue?: boolean;
  formatValue?: (value: number) => string;
  defaultValue?: number;
  rangeHint?: { left: string; right: string };
  layout?: "default" | "compact";
}

const TICKS = 13;

/** The filled share of the track in percent: nothing when the range is empty. */
export function sliderFill(value: number, min: number, max: number): number {
  if (max === min) return 0;
  return Math.max(0, Math.min(100, ((value - min) / (max - min)) * 100));
}

export function SliderRow({
  value,
  onChange,
  min,
  max,
  step = 0.01,
  label,
  description,
  showValue = true,
  formatValue = (v) => v.toFixed(2),
  defaultValue,
  rangeHint,
  layout = "default",
}: SliderRowProps) {
  const { t } = useTranslation();
  const [local, setLocal] = useState(value);
  const pending = useRef(false);

  // The page's value replaces the local one only while nothing is waiting to be committed.
  useEffect(() => {
    if (!pending.current) setLocal(value);
  }, [value]);

  const commit = () => {
    if (!pending.current) return;
    pending.current = false;
    if (local !== value) onChange(local);
  };
  const reset = () => {
    if (defaultValue !== undefined && value !== defaultValue) onChange(defaultValue);
  };
  const shown = formatValue(local);

  return (
    <div className={`slider-row slider-row--${layout}`}>
      <div className="slider-row__head">
        <span className="slider-row__label">{label}</span>
        {showValue &&
          (defaultValue === undefined ? (
            <span className="slider-row__value">{shown}</span>
          ) : (
            <button
              type="button"
              className="slider-row__value"
              title={t("ui.slider.resetToDefault", { defaultValue: "Click to reset to default" })}
              aria-label={t("ui.slider.resetValue", {
                defaultValue: "{{label}} {{value}} - click to reset",
                label,
                value: shown,
              })}
              onClick={reset}
            >
              {shown}
            </button>
          ))}
      </div>
      {description && layout !== "compact" && <p className="slider-row__description">{description}</p>}
      <div className="slider-row__track" onDoubleClick={layout === "compact" ? reset : undefined}>
        <span className="slider-row__fill" style={{ width: `${sliderFill(local, min, max)}%` }} />
        {defaultValue !== undefined && (
          <span
            className="slider-row__default"
            style={{ insetInlineStart: `${sliderFill(defaultValue, min, max)}%` }}
          />
        )}
        <input
          type="range"
          aria-label={label}
          min={min}
          max={max}
          step={step}
          value={local}
          onChange={(event) => {
            pending.current = true;
            setLocal(Number(event.target.value));
          }}
          onPointerUp={commit}
          onKeyUp={commit}
          onBlur={commit}
        />
      </div>
      {rangeHint && (
        <div className="slider-row__hint" aria-hidden="true">
          <span>{rangeHint.left}</span>
          <span className="slider-row__ticks">
            {Array.from({ length: TICKS }, (_, i) => (
              <span key={i} className="slider-row__tick" />
            ))}
          </span>
          <span>{rangeHint.right}</span>
        </div>
      )}
    </div>
  );
}
